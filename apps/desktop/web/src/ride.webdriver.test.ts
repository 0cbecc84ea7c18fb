// @vitest-environment node
import { validateFitFile } from "@corvanta/fit";
import { afterAll, expect, it } from "vitest";
import {
  describeWith,
  generatedCatalogRows,
  startFakeBackend,
  testPki,
  type FakeBackend,
} from "@corvanta/test-support";
import { esMX } from "../../../mobile/src/strings/es-MX";
import {
  launchWebDriver,
  rootText,
  SCREENS,
  testHostNeeds,
  waitFor,
  type Driver,
} from "./webDriver";

const needs = testHostNeeds(testPki());

const EMAIL = "rider@example.com";
const PASSWORD = "long password";
// A four-minute workout of the generated catalog.
const SEARCH = "relampago";
const CARD = "Relámpago escalonada, 4\u00a0min";
const RIDE_MS = 60_000;

const s = esMX;
const c = esMX.cockpit;

const text = rootText;
const shows = (driver: Driver, what: string, ms = 30_000) =>
  waitFor(what, ms, async () => (await text(driver)).includes(what));
const button = (label: string) => `[role="button"][aria-label="${label}"]`;
/** A button of the cockpit's dock. */
const control = (label: string) => `button[aria-label="${label}"]`;
const key = (driver: Driver, code: string, meta = false) =>
  driver.execute(
    `window.dispatchEvent(new KeyboardEvent('keydown', { code: '${code}', metaKey: ${meta}, bubbles: true, cancelable: true }))`,
  );

/** The ok value of a local store request made through the page's bridge. */
async function stored(driver: Driver, request: Record<string, unknown>): Promise<unknown> {
  const answer = await driver.command("local_store", { request });
  if (!("ok" in answer))
    throw new Error(`local_store ${JSON.stringify(request)}: ${JSON.stringify(answer)}`);
  return answer.ok;
}

const cleanups: (() => Promise<void> | void)[] = [];
afterAll(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

describeWith(
  "a ride in the desktop host (WebKitWebDriver, test host with simulated devices, fake backend)",
  needs,
  (testHost) => {
    it("rides a workout for a minute on the simulated trainer and shows its results over an intact FIT file", async () => {
      const backend: FakeBackend = await startFakeBackend({ catalog: generatedCatalogRows() });
      cleanups.push(() => backend.close());
      backend.addUser(EMAIL, PASSWORD);
      const { driver, close } = await launchWebDriver("corvanta-ride-");
      cleanups.push(close);
      await driver.start(testHost, [
        "--automation",
        "--simulated-devices",
        "--backend-port",
        String(backend.port),
        "--backend-ca",
        backend.caFile,
      ]);
      cleanups.push(() => driver.end());

      await shows(driver, s.auth.signInTitle);
      await driver.type(`input[aria-label="${s.auth.email}"]`, EMAIL);
      await driver.type(`input[aria-label="${s.auth.password}"]`, PASSWORD);
      await driver.click(button(s.auth.signIn));
      await shows(driver, s.cloud.notNow);
      await driver.click(button(s.cloud.notNow));
      await waitFor(
        "the tabs",
        30_000,
        async () =>
          (await driver.execute("return document.querySelectorAll('[role=tab]').length")) === 5,
      );

      await key(driver, "Digit5", true);
      await shows(driver, EMAIL);
      await driver.type(`input[aria-label="${s.settings.ftpInputLabel}"]`, "250");
      await driver.click(button(s.settings.saveFtp));
      await waitFor("the saved FTP", 10_000, async () => /250\sW/.test(await text(driver)));

      await key(driver, "Digit2", true);
      await waitFor("the library", 30_000, () => driver.element(`[aria-label^="${CARD}"]`));
      await driver.type(`input[placeholder="${s.searchPlaceholder}"]`, SEARCH);
      // Cards named after the search alone, once its delay has passed.
      await waitFor("the searched workouts", 10_000, () =>
        driver.execute(
          `const cards = [...document.querySelectorAll('[role="button"][aria-label]')]
             .map((card) => card.getAttribute("aria-label"))
             .filter((label) => /,\\s\\d+\\smin,\\s/.test(label));
           return cards.length > 0 && cards.every((label) => label.startsWith("Relámpago"));`,
        ),
      );
      await driver.screenshot(SCREENS, "webkit-ride-library");
      await driver.click(`[aria-label^="${CARD}"]`);
      await shows(driver, s.sessionOfflineReady);
      await driver.click(button(s.start));

      await shows(driver, s.preflight.actions.scan);
      await driver.click(button(s.preflight.actions.scan));
      await waitFor("the simulated trainer", 20_000, () =>
        driver.element('[role="button"][aria-label^="Conectar "][aria-label*="Trainer"]'),
      );
      await driver.click('[role="button"][aria-label^="Conectar "][aria-label*="Trainer"]');
      await shows(driver, s.preflight.actions["scan-hr"]);
      await waitFor("a linked trainer", 20_000, async () =>
        /Corvanta Sim Trainer · \d+–\d+ W/.test(await text(driver)),
      );
      await driver.click(button(s.preflight.actions["scan-hr"]));
      await waitFor("the simulated strap", 20_000, () =>
        driver.element('[role="button"][aria-label^="Conectar "][aria-label*="HR"]'),
      );
      await driver.click('[role="button"][aria-label^="Conectar "][aria-label*="HR"]');
      await shows(driver, s.preflight.reasons["hr-connected"]);
      await driver.screenshot(SCREENS, "webkit-ride-preflight");
      await driver.click(button(s.preflight.confirm));
      await waitFor("the countdown", 10_000, () => driver.element('[role="dialog"]'));
      await driver.screenshot(SCREENS, "webkit-ride-countdown");

      await shows(driver, `● ${c.states.riding}`);
      await new Promise((done) => setTimeout(done, RIDE_MS));
      await driver.screenshot(SCREENS, "webkit-ride-cockpit");
      await key(driver, "Space");
      await shows(driver, `|| ${c.states.paused}`, 10_000);
      await driver.click(control(c.controls.end));
      await waitFor("the ending choices", 10_000, () =>
        driver.element(control(c.controls["save-ended-early"])),
      );
      await driver.click(control(c.controls["save-ended-early"]));

      await shows(driver, s.results.outcomes.ended_early);
      const results = await text(driver);
      expect(results).toMatch(new RegExp(`${s.results.averagePower}\\d+\\sW`));
      expect(results).toMatch(new RegExp(`${s.results.averageHeartRate}\\d+\\sbpm`));
      await driver.screenshot(SCREENS, "webkit-ride-results");
      // An intact FIT file is offered to the host's native save.
      await waitFor("the FIT save", 10_000, () => driver.element(button(s.results.share)));

      // The ride's FIT file, read back through the host's store, is whole.
      const fits: string[] = [];
      for (const partition of (await stored(driver, {
        op: "list",
        path: "partitions",
      })) as string[]) {
        const rides = `partitions/${partition}/rides`;
        if (!(await stored(driver, { op: "exists", path: rides }))) continue;
        for (const name of (await stored(driver, { op: "list", path: rides })) as string[])
          if (name.endsWith(".fit")) fits.push(`${rides}/${name}`);
      }
      expect(fits).toHaveLength(1);
      const bytes = Buffer.from(
        (await stored(driver, { op: "readBytes", path: fits[0] })) as string,
        "base64",
      );
      const fit = validateFitFile(new Uint8Array(bytes));
      expect(fit.ok).toBe(true);
    }, 240_000);
  },
);
