// Programs run in a network namespace of their own whose only link is loopback, so that a WebRTC
// test between Chromium and a node peer never pairs over the machine's real interfaces.
import { spawn, spawnSync } from "node:child_process";
import { networkInterfaces } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import type { Component } from "./components";

// From the module's path as text: suites under a DOM environment replace the global URL.
const REPO = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const VITE_NODE = join(REPO, "node_modules", ".bin", "vite-node");

// A user namespace maps the caller to root inside, so this needs no privilege where the kernel
// allows unprivileged user namespaces.
const ENTER = ["-rn", "sh", "-c", 'ip link set lo up && exec "$@"', "sh"];

/** Whether `unshare -rn` with iproute2's `ip` works for this user. */
export function loopbackNamespace(): Component {
  const tried = spawnSync("unshare", [...ENTER, "true"], { encoding: "utf8", timeout: 10_000 });
  if (tried.error !== undefined)
    return { missing: `unshare cannot run here (${tried.error.message})` };
  if (tried.status !== 0) {
    const why = tried.stderr.trim() || `exit status ${tried.status}`;
    return {
      missing: `a loopback-only network namespace is refused here: unshare -rn … ip link set lo up: ${why}`,
    };
  }
  return { path: "unshare" };
}

/** Throws unless loopback is this process's only network link. */
export function assertLoopbackOnly(): void {
  const links = Object.keys(networkInterfaces());
  if (links.some((name) => name !== "lo"))
    throw new Error(`expected loopback alone, found links: ${links.join(", ")}`);
}

/** What a program run in the namespace left. */
export interface NamespaceRun {
  readonly code: number | null;
  readonly stdout: string;
  readonly stderr: string;
}

/** Runs a TypeScript module with vite-node in a fresh loopback-only namespace; kills it after `timeoutMs`. */
export function runInLoopbackNamespace(
  module: string,
  options: { readonly env?: Readonly<Record<string, string>>; readonly timeoutMs: number },
): Promise<NamespaceRun> {
  return new Promise((done, fail) => {
    const child = spawn("unshare", [...ENTER, VITE_NODE, module], {
      cwd: REPO,
      env: { ...process.env, ...options.env },
      stdio: ["ignore", "pipe", "pipe"],
      detached: true,
    });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (chunk: Buffer) => (stdout += chunk.toString()));
    child.stderr.on("data", (chunk: Buffer) => (stderr += chunk.toString()));
    const timer = setTimeout(() => {
      stderr += `\n(killed after ${options.timeoutMs} ms)`;
      if (child.pid !== undefined) process.kill(-child.pid, "SIGKILL");
    }, options.timeoutMs);
    child.on("error", (error) => {
      clearTimeout(timer);
      fail(error);
    });
    child.on("close", (code) => {
      clearTimeout(timer);
      done({ code, stdout, stderr });
    });
  });
}
