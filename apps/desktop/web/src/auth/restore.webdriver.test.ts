// @vitest-environment node
import { spawn, type ChildProcess } from "node:child_process";
import { mkdirSync, mkdtempSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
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
const testHostComponent = besides(harness(), "corvanta-test-host");
const needs = allOf(
  testHostComponent,
  testPki(),
  onPath("WebKitWebDriver"),
  onPath("xvfb-run"),
  onPath("gnome-keyring-daemon"),
);

const B = "corvanta.auth.production";
const TOKEN = "0123456789abcdef0123456789abcdef";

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

async function freePort(): Promise<number> {
  return new Promise((resolve) => {
    const probe = createServer();
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address() as { port: number };
      probe.close(() => resolve(port));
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
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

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
  async execute(script: string): Promise<unknown> {
    return (
      await this.request("POST", `/session/${this.session}/execute/sync`, { script, args: [] })
    ).value;
  }
  async end(): Promise<void> {
    await this.request("DELETE", `/session/${this.session}`).catch(() => undefined);
  }
}

const cleanups: (() => Promise<void> | void)[] = [];
afterAll(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

describeWith(
  "restoring a stored session in the desktop host (WebKitWebDriver, test host, Secret Service)",
  needs,
  (testHost) => {
    it("a session stored in the documented layout is restored by the page and refreshed through the host", async () => {
      const backend: FakeBackend = await startFakeBackend({ accessTtlSeconds: 60 });
      cleanups.push(() => backend.close());
      backend.addUser("rider@example.com", "long password");
      const work = mkdtempSync(join(tmpdir(), "corvanta-restore-"));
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
      cleanups.push(() => {
        if (driverProcess.pid !== undefined) {
          try {
            process.kill(-driverProcess.pid, "SIGTERM");
          } catch {
            // Already gone.
          }
        }
      });
      const driver = new Driver(`http://127.0.0.1:${port}`);
      await waitFor(
        "WebKitWebDriver",
        20_000,
        async () => ((await driver.request("GET", "/status")).value as { ready?: boolean }).ready,
      );
      const args = [
        "--automation",
        "--backend-port",
        String(backend.port),
        "--backend-ca",
        backend.caFile,
      ];

      await driver.start(testHost, args);
      await waitFor("the page", 20_000, () =>
        driver.execute("return window.corvantaPlatform || null"),
      );
      const body = JSON.stringify({ email: "rider@example.com", password: "long password" });
      const signedIn = await driver.command("rider_call", {
        id: "6f1c0e52-6f0e-4d55-9d2a-6c9f3f1f0a01",
        request: {
          method: "POST",
          path: "/auth/v1/token",
          query: "grant_type=password",
          headers: { "content-type": "application/json" },
          body: Buffer.from(body).toString("base64"),
        },
      });
      const reply = signedIn.ok as { status: number; body: string };
      expect(reply.status).toBe(200);
      const session = Buffer.from(reply.body, "base64").toString();
      expect(
        JSON.parse(
          Buffer.from(
            (JSON.parse(session) as { access_token: string }).access_token.split(".")[0]!,
            "base64url",
          ).toString(),
        ),
      ).toEqual({ typ: "local" });
      expect(
        await driver.command("secret_write", { key: `${B}.session.${TOKEN}`, value: session }),
      ).toEqual({ ok: null });
      expect(
        await driver.command("secret_write", {
          key: `${B}.pointer`,
          value: JSON.stringify({ current: TOKEN, garbage: [] }),
        }),
      ).toEqual({ ok: null });
      await driver.end();

      const refreshes = () =>
        backend.calls.filter((call) => call.query === "grant_type=refresh_token");
      expect(refreshes()).toEqual([]);
      await driver.start(testHost, args);
      await waitFor("a refresh through the host", 30_000, async () =>
        refreshes().some((call) => call.status === 200),
      );
      const refresh = refreshes()[0]!;
      expect(refresh.body).toBe(JSON.stringify({ refresh_token: backend.issued.refresh[0] }));
      const stored = await driver.command("secret_read", { key: `${B}.session.${TOKEN}` });
      const text = String(stored.ok);
      for (const token of [...backend.issued.access, ...backend.issued.refresh])
        expect(text).not.toContain(token);
      await driver.end();
    });
  },
);
