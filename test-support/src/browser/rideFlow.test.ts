import { afterEach, expect, it } from "vitest";
import { esMX } from "../../../apps/mobile/src/strings/es-MX";
import { allOf, describeWith, harness, testPki } from "../components";
import { generatedCatalogRows, startFakeBackend, type FakeBackend } from "../backend/index";
import { startHostRig, type HostRig } from "../hostRig";
import { browserRig, startBrowserRig, type BrowserRig } from "./index";

// A safety net against hangs: Chromium starts slowly on a loaded machine. Not a timing goal.
const BROWSER_TIMEOUT = 240_000;

// The commands the harness answers for the page: the store, the vault, the backend, Bluetooth
// (its simulated trainer and strap) and keep-awake.
const HOST_COMMANDS = [
  "local_store",
  "secret_read",
  "secret_write",
  "secret_delete",
  "rider_call",
  "cancel_call",
  "provider_sign_in",
  "ble_open",
  "ble_operation",
  "keep_awake",
];

const EMAIL = "rider@example.com";
const PASSWORD = "long password";
// A four-minute workout of the generated catalog, found by searching without the accent.
const SEARCH = "relampago";
const WORKOUT = "Relámpago escalonada";
const CARD = /^Relámpago escalonada, 4 min/;
const CARD_SIZES = [
  [1280, 700],
  [860, 620],
  [1120, 840],
] as const;

const s = esMX;
const c = esMX.cockpit;

const cleanups: (() => Promise<void>)[] = [];
afterEach(async () => {
  for (const cleanup of cleanups.splice(0).reverse()) await cleanup();
});

/** The whole number shown after a cockpit figure's label, or null. */
async function figureAfter(rig: BrowserRig, label: string): Promise<number | null> {
  const text = await rig.page.evaluate(() => document.body.innerText);
  const lines = text.split("\n");
  const at = lines.lastIndexOf(label);
  const value = at < 0 ? undefined : lines[at + 1];
  return value !== undefined && /^\d+$/.test(value) ? Number(value) : null;
}

describeWith(
  "a ride in the built application (Chromium, harness with simulated devices, fake backend)",
  allOf(browserRig(), harness(), testPki()),
  () => {
    it(
      "signs in, picks a workout, prepares with the simulated trainer and strap, rides, ends early and finds the ride in results and history",
      async () => {
        const backend: FakeBackend = await startFakeBackend({ catalog: generatedCatalogRows() });
        cleanups.push(() => backend.close());
        backend.addUser(EMAIL, PASSWORD);
        const host: HostRig = await startHostRig({
          args: [
            "--simulated-devices",
            "--backend-port",
            String(backend.port),
            "--backend-ca",
            backend.caFile,
          ],
        });
        cleanups.push(() => host.stop());
        const rig = await startBrowserRig({
          forward: { invoke: host.invoke, commands: HOST_COMMANDS },
        });
        cleanups.push(() => rig.close());
        const page = rig.page;
        const button = (name: string | RegExp) =>
          page.getByRole("button", { name, exact: typeof name === "string" });

        await rig.open();
        await page.getByRole("heading", { name: s.auth.signInTitle }).waitFor();
        await page.getByLabel(s.auth.email, { exact: true }).fill(EMAIL);
        await page.getByLabel(s.auth.password, { exact: true }).fill(PASSWORD);
        await button(s.auth.signIn).click();
        await button(s.cloud.notNow).click();
        await page.getByRole("tab", { name: s.tabs.settings }).waitFor();

        await page.keyboard.press("Meta+5");
        await page.getByLabel(s.settings.ftpInputLabel, { exact: true }).fill("250");
        await button(s.settings.saveFtp).click();
        await page.getByText(/^250\sW$/).waitFor();

        await page.getByRole("tab", { name: s.tabs.library }).click();
        await page.getByPlaceholder(s.searchPlaceholder).fill(SEARCH);
        await button(CARD).waitFor();
        for (const [width, height] of CARD_SIZES) {
          await page.setViewportSize({ width, height });
          await rig.screenshot(`ride-library-${width}x${height}`);
        }
        await page.setViewportSize({ width: 1280, height: 840 });
        await button(CARD).click();
        await page.getByText(s.sessionOfflineReady).waitFor();
        await rig.screenshot("ride-detail");
        await button(s.start).click();

        await button(s.preflight.actions.scan).click();
        await button(/^Conectar .*Trainer/)
          .first()
          .click();
        await page.getByText(/^Corvanta Sim Trainer · \d+–\d+ W$/).waitFor();
        await button(s.preflight.actions["scan-hr"]).click();
        await button(/^Conectar .*HR/)
          .first()
          .click();
        await page.getByText(s.preflight.reasons["hr-connected"]).waitFor();
        await rig.screenshot("ride-preflight");
        await button(s.preflight.confirm).click();
        await page.getByRole("dialog").getByText("3", { exact: true }).first().waitFor();
        await rig.screenshot("ride-countdown");

        await page.getByText(`● ${c.states.riding}`).waitFor({ timeout: 30_000 });
        // The simulated trainer follows the target it was sent and the strap reports a heart rate.
        await expect
          .poll(
            async () => {
              const target = await figureAfter(rig, c.target);
              const power = await figureAfter(rig, c.power3s);
              return target !== null && power !== null && Math.abs(power - target) <= 10;
            },
            { timeout: 20_000 },
          )
          .toBe(true);
        expect(await figureAfter(rig, c.heartRate)).toBeGreaterThan(0);
        await page.waitForTimeout(8_000);
        await rig.screenshot("ride-cockpit");

        await page.keyboard.press("Space");
        await page.getByText(`|| ${c.states.paused}`).waitFor();
        await rig.screenshot("ride-paused");
        await button(c.controls.end).click();
        await button(c.controls["save-ended-early"]).click();

        await page.getByRole("heading", { name: WORKOUT }).waitFor({ timeout: 30_000 });
        await page.getByText(s.results.outcomes.ended_early).waitFor();
        const figures = await page.evaluate(() => document.body.innerText);
        expect(figures).toMatch(new RegExp(`${s.results.averagePower}\\n\\d+\\sW`));
        expect(figures).toMatch(new RegExp(`${s.results.averageHeartRate}\\n\\d+\\sbpm`));
        await rig.screenshot("ride-results");

        await button(s.results.done).click();
        await page.getByRole("tab", { name: s.history.title }).click();
        const row = button(/, tiempo activo \d+:\d\d$/);
        await row.waitFor();
        expect(await row.getAttribute("aria-label")).toContain(WORKOUT);
        await rig.screenshot("ride-history");
        rig.assertClean();
      },
      BROWSER_TIMEOUT,
    );
  },
);
