// WebKitWebDriver sessions on the desktop host for end-to-end tests.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { allOf, besides, harness, onPath, type Component } from "@corvanta/test-support";

// Posts one command to the host's IPC bridge from the page and gives the reply envelope text.
const POST = `
const done = arguments[arguments.length - 1];
const id = 900000 + Math.floor(Math.random() * 100000);
window.addEventListener("corvanta:ipc-reply", function onReply(event) {
  const answer = JSON.parse(event.detail);
  if (answer.id !== id) return;
  window.removeEventListener("corvanta:ipc-reply", onReply);
  done(answer.reply);
});
window.dispatchEvent(new CustomEvent("corvanta:ipc", { detail: JSON.stringify({ id, text: arguments[0] }) }));
`;

/** What a WebKitWebDriver run of the desktop test host needs (the test build sits beside the harness), and `more`. */
export function testHostNeeds(...more: Component[]): Component {
  return allOf(
    besides(harness(), "corvanta-test-host"),
    onPath("WebKitWebDriver"),
    onPath("xvfb-run"),
    onPath("gnome-keyring-daemon"),
    ...more,
  );
}

/** Where end-to-end screenshots are kept. */
export const SCREENS = resolve(
  fileURLToPath(new URL("../../../../test-output/screens", import.meta.url)),
);

/** The text of the page's root element. */
export const rootText = (driver: Driver) =>
  driver.execute("return document.getElementById('root').textContent") as Promise<string>;

/** A free loopback port. */
export async function freePort(): Promise<number> {
  return new Promise((resolve) => {
    const probe = createServer();
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address() as { port: number };
      probe.close(() => resolve(port));
    });
  });
}

// The key of a WebDriver element reference; an error answer carries none.
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

/** The probe's first truthy value within ms, polled every 200 ms. */
export async function waitFor<T>(
  what: string,
  ms: number,
  probe: () => Promise<T | null | undefined | false>,
): Promise<T> {
  const end = Date.now() + ms;
  for (;;) {
    const value = await probe().catch(() => null);
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

/** A WebKitWebDriver session on the desktop host, with the page's IPC bridge. */
export class Driver {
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
  async command(
    cmd: string,
    args: Record<string, unknown>,
  ): Promise<{ ok?: unknown; err?: unknown }> {
    const answer = await this.request("POST", `/session/${this.session}/execute/async`, {
      script: POST,
      args: [JSON.stringify({ cmd, args })],
    });
    return JSON.parse(String(answer.value)) as { ok?: unknown; err?: unknown };
  }
  async execute(script: string, ...args: unknown[]): Promise<unknown> {
    return (await this.request("POST", `/session/${this.session}/execute/sync`, { script, args }))
      .value;
  }
  /** The id of the first element matching css outside a covered (inert) screen; throws when none does. */
  async element(css: string): Promise<string> {
    const found = (await this.execute(
      `return [...document.querySelectorAll(arguments[0])].find((e) => e.closest("[inert]") === null) ?? null;`,
      css,
    )) as Record<string, string> | null;
    const id = found?.[ELEMENT];
    if (typeof id !== "string") throw new Error(`no element ${css}`);
    return id;
  }
  /**
   * Runs an action on the first element matching css; throws with the driver's error. An element
   * not yet interactable (a screen still laying out after a navigation) is retried for 5 s.
   */
  private async act(css: string, action: string, body: unknown): Promise<void> {
    const deadline = Date.now() + 5_000;
    for (;;) {
      const { value } = await this.request(
        "POST",
        `/session/${this.session}/element/${await this.element(css)}/${action}`,
        body,
      );
      const error = (value as { error?: string; message?: string } | null)?.error;
      if (error === undefined) return;
      if (error !== "element not interactable" || Date.now() > deadline)
        throw new Error(
          `${action} ${css}: ${error} ${(value as { message?: string }).message ?? ""}`,
        );
      await new Promise((done) => setTimeout(done, 100));
    }
  }
  async type(css: string, text: string): Promise<void> {
    await this.act(css, "value", { text });
  }
  async click(css: string): Promise<void> {
    await this.act(css, "click", {});
  }
  /** Saves the window's screenshot as `name`.png in dir. */
  async screenshot(dir: string, name: string): Promise<void> {
    const { value } = await this.request("GET", `/session/${this.session}/screenshot`);
    mkdirSync(dir, { recursive: true });
    writeFileSync(join(dir, `${name}.png`), Buffer.from(String(value), "base64"));
  }
  async end(): Promise<void> {
    await this.request("DELETE", `/session/${this.session}`).catch(() => undefined);
  }
}

/** WebKitWebDriver under Xvfb and a private session bus with an unlocked keyring, in a fresh home. */
export async function launchWebDriver(
  prefix: string,
): Promise<{ driver: Driver; close: () => void }> {
  const work = mkdtempSync(join(tmpdir(), prefix));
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
    {
      env,
      stdio: "ignore",
      detached: true,
    },
  );
  const close = () => {
    if (driverProcess.pid !== undefined) {
      try {
        process.kill(-driverProcess.pid, "SIGTERM");
      } catch {
        // Already gone.
      }
    }
  };
  const driver = new Driver(`http://127.0.0.1:${port}`);
  await waitFor(
    "WebKitWebDriver",
    20_000,
    async () => ((await driver.request("GET", "/status")).value as { ready?: boolean }).ready,
  );
  return { driver, close };
}
