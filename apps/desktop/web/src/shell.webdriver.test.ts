// @vitest-environment node
import { afterAll, expect, it } from "vitest";
import { describeWith, startFakeBackend, testPki, type FakeBackend } from "@corvanta/test-support";
import { launchWebDriver, rootText, SCREENS, testHostNeeds, waitFor } from "./webDriver";

const needs = testHostNeeds(testPki());

const EMAIL = "rider@example.com";
const PASSWORD = "long password";

const text = rootText;

const cleanups: (() => Promise<void> | void)[] = [];
afterAll(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

describeWith(
  "the shell in the desktop host (WebKitWebDriver, test host, Secret Service, fake backend)",
  needs,
  (testHost) => {
    it("shows the sign-in screen, signs in, shows the e-mail under Meta+5 and signs out", async () => {
      const backend: FakeBackend = await startFakeBackend();
      cleanups.push(() => backend.close());
      backend.addUser(EMAIL, PASSWORD);
      const { driver, close } = await launchWebDriver("corvanta-shell-");
      cleanups.push(close);
      await driver.start(testHost, [
        "--automation",
        "--backend-port",
        String(backend.port),
        "--backend-ca",
        backend.caFile,
      ]);
      cleanups.push(() => driver.end());

      await waitFor("the sign-in screen", 30_000, async () =>
        (await text(driver)).includes("Inicia sesión"),
      );
      await driver.screenshot(SCREENS, "webkit-sign-in");
      await driver.type('input[aria-label="Correo"]', EMAIL);
      await driver.type('input[aria-label="Contraseña"]', PASSWORD);
      await driver.click('[role="button"][aria-label="Entrar"]');
      await waitFor("the cloud-rides question", 30_000, async () =>
        (await text(driver)).includes("Guardar tus rodadas en la nube"),
      );
      await driver.screenshot(SCREENS, "webkit-ride-consent");
      await driver.click('[role="button"][aria-label="Ahora no"]');
      await waitFor(
        "the tabs",
        30_000,
        async () =>
          (await driver.execute("return document.querySelectorAll('[role=tab]').length")) === 5,
      );

      await driver.execute(
        "window.dispatchEvent(new KeyboardEvent('keydown', { code: 'Digit5', metaKey: true, bubbles: true, cancelable: true }))",
      );
      await waitFor("the account's e-mail", 10_000, async () =>
        (await text(driver)).includes(EMAIL),
      );
      await driver.screenshot(SCREENS, "webkit-profile");

      await driver.click('[role="button"][aria-label="Cerrar sesión"]');
      // The panel replaces the block's buttons with its own sign-out button.
      await waitFor("the sign-out panel", 10_000, async () =>
        (await text(driver)).includes("¿Cerrar sesión en este dispositivo?"),
      );
      await driver.click('[role="button"][aria-label="Cerrar sesión"]');
      await waitFor("the sign-in screen again", 20_000, async () =>
        (await text(driver)).includes("Inicia sesión"),
      );
      expect(backend.liveSessions()).toHaveLength(0);
    }, 120_000);
  },
);
