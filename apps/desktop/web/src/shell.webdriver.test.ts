// @vitest-environment node
import { spawn, type ChildProcess } from "node:child_process";
import { mkdirSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, expect, it } from "vitest";
import {
  allOf,
  besides,
  describeWith,
  harness,
  onPath,
  startFakeBackend,
  testPki,
  type FakeBackend,
} from "@corvanta/test-support";
import { Driver, freePort, waitFor } from "./webDriver";

// The test build of the desktop host sits beside the harness.
const needs = allOf(
  besides(harness(), "corvanta-test-host"),
  testPki(),
  onPath("WebKitWebDriver"),
  onPath("xvfb-run"),
  onPath("gnome-keyring-daemon"),
);
const SCREENS = resolve(fileURLToPath(new URL("../../../../test-output/screens", import.meta.url)));

const EMAIL = "rider@example.com";
const PASSWORD = "long password";

const text = (driver: Driver) =>
  driver.execute("return document.getElementById('root').textContent") as Promise<string>;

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
      const work = mkdtempSync(join(tmpdir(), "corvanta-shell-"));
      for (const dir of ["data", "config", "cache"]) mkdirSync(join(work, dir));
      const port = await freePort();
      const env = {
        ...process.env,
        HOME: work,
        XDG_DATA_HOME: join(work, "data"),
        XDG_CONFIG_HOME: join(work, "config"),
        XDG_CACHE_HOME: join(work, "cache"),
        NO_AT_BRIDGE: "1",
        GTK_USE_PORTAL: "0",
        GTK_A11Y: "none",
      };
      const script = `printf test | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null 2>&1; exec WebKitWebDriver --port=${port}`;
      const driverProcess: ChildProcess = spawn(
        "xvfb-run",
        ["-a", "-s", "-screen 0 1280x1024x24", "dbus-run-session", "--", "sh", "-c", script],
        { env, stdio: "ignore", detached: true },
      );
      cleanups.push(() => {
        if (driverProcess.pid === undefined) return;
        try {
          process.kill(-driverProcess.pid, "SIGTERM");
        } catch {
          // Already gone.
        }
      });
      const driver = new Driver(`http://127.0.0.1:${port}`);
      await waitFor(
        "WebKitWebDriver",
        20_000,
        async () => ((await driver.request("GET", "/status")).value as { ready?: boolean }).ready,
      );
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
