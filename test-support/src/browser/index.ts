// The Chromium rig: the built web application served under the host's content security policy,
// a fake bridge answering the page's IPC events, and Debian's Chromium driven by playwright-core.
import { createServer, type Server } from "node:http";
import { existsSync } from "node:fs";
import { mkdir, readFile } from "node:fs/promises";
import { extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium, type Browser, type Page } from "playwright-core";
import type { Component } from "../components";
import { HostChannel, type RigInvoke } from "../hostRig";
import { MemoryStore } from "../memoryStore";

const REPO = resolve(fileURLToPath(new URL("../../..", import.meta.url)));

/** Where the build puts the web application. */
export const WEB_DIST = join(REPO, "build", "web-dist");

/** Where screenshots go. */
export const SCREENS_DIR = join(REPO, "test-output", "screens");

const CHROMIUM = "/usr/bin/chromium";

const TYPES: Readonly<Record<string, string>> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".woff2": "font/woff2",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".webp": "image/webp",
  ".json": "application/json",
};

/** The policy text the host sends: each directive's name and value, joined with "; ". */
export async function hostContentSecurityPolicy(): Promise<string> {
  const app = JSON.parse(await readFile(join(REPO, "apps/desktop/config/app.json"), "utf8")) as {
    security: { csp: [string, string][] };
  };
  return app.security.csp.map(([name, value]) => `${name} ${value}`).join("; ");
}

/** Why the rig cannot run here, or null when the build and Chromium are present. */
export function browserRigUnavailable(dist = WEB_DIST): string | null {
  if (!existsSync(CHROMIUM)) return `no Chromium at ${CHROMIUM}`;
  if (!existsSync(join(dist, "index.html")))
    return `no built web application at ${dist} (run tools/build)`;
  return null;
}

/** The rig's components: Chromium and the built web application (its path). */
export function browserRig(dist = WEB_DIST): Component {
  const missing = browserRigUnavailable(dist);
  return missing === null ? { path: dist } : { missing };
}

async function serve(dist: string, policy: string): Promise<{ server: Server; origin: string }> {
  const root = normalize(dist + sep);
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? "/", "http://rig").pathname);
    // Chromium asks for a page icon on its own; the host's web view never does.
    if (path === "/favicon.ico") {
      response.writeHead(204).end();
      return;
    }
    const file = normalize(join(root, path === "/" ? "index.html" : path));
    if (!file.startsWith(root)) {
      response.writeHead(404).end();
      return;
    }
    readFile(file).then(
      (body) => {
        response.writeHead(200, {
          "content-type": TYPES[extname(file)] ?? "application/octet-stream",
          "content-security-policy": policy,
          "cache-control": "no-store",
        });
        response.end(body);
      },
      () => response.writeHead(404).end(),
    );
  });
  await new Promise<void>((ready) => server.listen(0, "127.0.0.1", ready));
  const address = server.address();
  if (address === null || typeof address === "string") throw new Error("rig server has no port");
  return { server, origin: `http://127.0.0.1:${address.port}` };
}

/** Answers one host command; returning undefined leaves it to the rig's defaults. */
export type CommandHandler = (
  command: string,
  args: Record<string, unknown>,
) => Promise<unknown> | unknown | undefined;

export interface BrowserRigOptions {
  readonly dist?: string;
  readonly viewport?: { width: number; height: number };
  /** Commands answered before the defaults (a thrown string or rejection is the host's error). */
  readonly commands?: CommandHandler;
  /** The local store behind "local_store" when no handler answers it. */
  readonly store?: MemoryStore;
  readonly platform?: "macos" | "windows";
  readonly locale?: string;
  /** The page's time zone (IANA name); the machine's when absent. */
  readonly timezoneId?: string;
  /** Commands passed on to a host rig (`startHostRig`), channels included, before the defaults. */
  readonly forward?: { readonly invoke: RigInvoke; readonly commands: readonly string[] };
  /** Further Chromium switches, e.g. fake media devices. */
  readonly args?: readonly string[];
}

function isChannelRef(value: unknown): value is { $channel: number } {
  return (
    typeof value === "object" &&
    value !== null &&
    Object.keys(value).length === 1 &&
    typeof (value as { $channel?: unknown }).$channel === "number"
  );
}

export interface BrowserRig {
  readonly page: Page;
  readonly origin: string;
  readonly store: MemoryStore;
  /** Every command the page sent, in order. */
  readonly calls: { command: string; args: Record<string, unknown> }[];
  /** Every CSP violation, page error and console error seen so far. */
  readonly problems: string[];
  /** Loads the application as the host does. */
  open(): Promise<void>;
  /** Pushes a message on a channel the page passed. */
  deliver(channel: number, message: unknown): Promise<void>;
  /** Saves a screenshot as test-output/screens/NAME.png. */
  screenshot(name: string): Promise<string>;
  /** Throws when the page reported any CSP violation, page error or console error. */
  assertClean(): void;
  close(): Promise<void>;
}

const BRIDGE = `(() => {
  window.addEventListener("corvanta:ipc-probe", () => window.dispatchEvent(new CustomEvent("corvanta:ipc-present")));
  window.addEventListener("corvanta:ipc", (event) => {
    const { id, text } = JSON.parse(String(event.detail));
    window.__rigInvoke(text).then((reply) =>
      window.dispatchEvent(new CustomEvent("corvanta:ipc-reply", { detail: JSON.stringify({ id, reply }) })),
    );
  });
  document.addEventListener("securitypolicyviolation", (event) =>
    window.__rigProblem("csp: " + event.violatedDirective + " " + event.blockedURI),
  );
})();`;

/** Starts Chromium on the built application with a fake host behind the page's bridge. */
export async function startBrowserRig(options: BrowserRigOptions = {}): Promise<BrowserRig> {
  const dist = options.dist ?? WEB_DIST;
  const policy = await hostContentSecurityPolicy();
  const { server, origin } = await serve(dist, policy);
  const store = options.store ?? new MemoryStore();
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  const problems: string[] = [];
  let nextListener = 1;
  let closing = false;

  let deliverToPage: (channel: number, message: unknown) => Promise<void> = async () => undefined;

  async function answer(command: string, args: Record<string, unknown>): Promise<unknown> {
    const scripted = await options.commands?.(command, args);
    if (scripted !== undefined) return scripted;
    if (options.forward?.commands.includes(command)) {
      const passed = Object.fromEntries(
        Object.entries(args).map(([name, value]) => [
          name,
          isChannelRef(value)
            ? new HostChannel((message) =>
                // The host keeps sending on a channel until it learns the page is gone.
                deliverToPage(value.$channel, message).catch((error: unknown) => {
                  if (!closing) problems.push(`delivery failed: ${String(error)}`);
                }),
              )
            : value,
        ]),
      );
      return options.forward.invoke(command, passed);
    }
    switch (command) {
      case "desktop_platform":
        return options.platform ?? "macos";
      case "plugin:event|listen":
        return nextListener++;
      case "plugin:event|unlisten":
        return null;
      case "local_store":
        return store.handle(args.request);
      default:
        throw `Command ${command} not found`;
    }
  }

  let browser: Browser | null = null;
  try {
    browser = await chromium.launch({
      executablePath: CHROMIUM,
      args: [
        "--disable-gpu",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--no-first-run",
        "--disable-quic",
        ...(options.args ?? []),
      ],
    });
    const context = await browser.newContext({
      viewport: options.viewport ?? { width: 1280, height: 840 },
      locale: options.locale ?? "es-MX",
      ...(options.timezoneId === undefined ? {} : { timezoneId: options.timezoneId }),
    });
    const page = await context.newPage();
    await page.exposeFunction("__rigProblem", (text: string) => void problems.push(text));
    await page.exposeFunction("__rigInvoke", async (text: string) => {
      const { cmd, args } = JSON.parse(text) as { cmd: string; args: Record<string, unknown> };
      calls.push({ command: cmd, args });
      try {
        return JSON.stringify({ ok: (await answer(cmd, args)) ?? null });
      } catch (reason) {
        return JSON.stringify({ err: typeof reason === "string" ? reason : String(reason) });
      }
    });
    await page.addInitScript(BRIDGE);
    page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
    page.on("response", (response) => {
      if (response.status() >= 400) problems.push(`HTTP ${response.status()}: ${response.url()}`);
    });
    page.on("console", (message) => {
      if (message.type() === "error") {
        const where = message.location().url;
        problems.push(`console error: ${message.text()}${where ? ` (${where})` : ""}`);
      }
    });
    const opened = browser;
    deliverToPage = async (channel, message) => {
      await page.evaluate(
        ([id, body]) =>
          (
            window as unknown as {
              __corvantaIpc?: { deliver(channel: number, message: unknown): void };
            }
          ).__corvantaIpc?.deliver(id as number, body),
        [channel, message] as const,
      );
    };
    return {
      page,
      origin,
      store,
      calls,
      problems,
      async open() {
        await page.goto(`${origin}/index.html`);
      },
      deliver: (channel, message) => deliverToPage(channel, message),
      async screenshot(name) {
        await mkdir(SCREENS_DIR, { recursive: true });
        const path = join(SCREENS_DIR, `${name}.png`);
        await page.screenshot({ path });
        return path;
      },
      assertClean() {
        if (problems.length > 0) throw new Error(`the page reported:\n${problems.join("\n")}`);
      },
      async close() {
        closing = true;
        await opened.close();
        await new Promise((done) => server.close(done));
      },
    };
  } catch (error) {
    await browser?.close();
    server.close();
    throw error;
  }
}
