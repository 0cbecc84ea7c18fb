// @vitest-environment node
import { spawn, type ChildProcess } from "node:child_process";
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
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

async function freePort(): Promise<number> {
  return new Promise((done) => {
    const probe = createServer();
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address() as { port: number };
      probe.close(() => done(port));
    });
  });
}

async function waitFor<T>(
  what: string,
  ms: number,
  probe: () => Promise<T | null | undefined | false>,
): Promise<T> {
  const end = Date.now() + ms;
  for (;;) {
    const value = await probe().catch(() => null);
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((settle) => setTimeout(settle, 200));
  }
}

// The W3C WebDriver calls this check needs.
class Driver {
  session = "";
  constructor(private readonly base: string) {}
  async request(method: string, path: string, body?: unknown): Promise<{ value?: unknown }> {
    const response = await fetch(this.base + path, {
      method,
      headers: { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(30_000),
    });
    return (await response.json()) as { value?: unknown };
  }
  async start(binary: string, args: string[]): Promise<void> {
    const answer = await this.request("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args } } },
    });
    const value = answer.value as { sessionId?: string };
    if (!value.sessionId) throw new Error(`no session: ${JSON.stringify(answer)}`);
    this.session = value.sessionId;
  }
  async execute(script: string, ...args: unknown[]): Promise<unknown> {
    return (await this.request("POST", `/session/${this.session}/execute/sync`, { script, args }))
      .value;
  }
  async element(css: string): Promise<string> {
    const found = (
      await this.request("POST", `/session/${this.session}/element`, {
        using: "css selector",
        value: css,
      })
    ).value as Record<string, string>;
    const id = Object.values(found ?? {})[0];
    if (typeof id !== "string") throw new Error(`no element ${css}`);
    return id;
  }
  async type(css: string, text: string): Promise<void> {
    await this.request(
      "POST",
      `/session/${this.session}/element/${await this.element(css)}/value`,
      { text },
    );
  }
  async click(css: string): Promise<void> {
    await this.request(
      "POST",
      `/session/${this.session}/element/${await this.element(css)}/click`,
      {},
    );
  }
  async screenshot(name: string): Promise<void> {
    const { value } = await this.request("GET", `/session/${this.session}/screenshot`);
    mkdirSync(SCREENS, { recursive: true });
    writeFileSync(join(SCREENS, `${name}.png`), Buffer.from(String(value), "base64"));
  }
  async end(): Promise<void> {
    await this.request("DELETE", `/session/${this.session}`).catch(() => undefined);
  }
}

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
      await driver.screenshot("webkit-sign-in");
      await driver.type('input[aria-label="Correo"]', EMAIL);
      await driver.type('input[aria-label="Contraseña"]', PASSWORD);
      await driver.click('[role="button"][aria-label="Entrar"]');
      await waitFor("the cloud-rides question", 30_000, async () =>
        (await text(driver)).includes("Guardar tus rodadas en la nube"),
      );
      await driver.screenshot("webkit-ride-consent");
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
      await driver.screenshot("webkit-profile");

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
