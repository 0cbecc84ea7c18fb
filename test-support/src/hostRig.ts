import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

/** A stream of host messages for one call, shaped as the web side's `Channel`. */
export class HostChannel<T = unknown> {
  private static nextId = 1;
  readonly id = HostChannel.nextId++;
  closed = false;

  constructor(public onmessage: (message: T) => void = () => undefined) {}

  /** Stops delivery; later messages for this channel are dropped. */
  close(): void {
    this.closed = true;
  }

  toJSON(): { $channel: number } {
    return { $channel: this.id };
  }
}

/** A native command call; rejections are the host's error strings, as the web side's `Invoke`. */
export type RigInvoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

export interface HostRigOptions {
  /** The harness binary; defaults to `CORVANTA_HARNESS`. */
  readonly harness?: string;
  /** Defaults to a fresh temporary directory. */
  readonly dataDir?: string;
  /** Defaults to a file in a fresh temporary directory. */
  readonly keychainFile?: string;
  readonly simulatedDevices?: boolean;
  /** Further switches, e.g. ["--drop-trainer-link-after-ms", "5000"]. */
  readonly args?: readonly string[];
}

export interface HostRig {
  readonly invoke: RigInvoke;
  readonly dataDir: string;
  readonly keychainFile: string;
  /** URLs the harness reported opening (`{"opened": URL}` lines), oldest first. */
  readonly opened: readonly string[];
  /** Resolves with the next URL the harness opens (or one it already opened and nobody took). */
  nextOpened(): Promise<string>;
  /** The harness's standard error so far. */
  stderr(): string;
  /** Ends the harness gracefully (end of input, pending calls answered) and starts it again on the same directories. */
  restart(): Promise<void>;
  /** SIGKILL, as a crash; pending calls reject. */
  kill(): Promise<void>;
  /** Ends the harness gracefully. */
  stop(): Promise<void>;
}

/** The harness path from the environment, or null when this run has none. */
export function harnessPath(): string | null {
  const path = process.env.CORVANTA_HARNESS;
  return path !== undefined && path !== "" ? path : null;
}

interface Pending {
  readonly resolve: (value: unknown) => void;
  readonly reject: (reason: unknown) => void;
}

/** Spawns `corvanta-harness` (the real setup over the simulated platform) and speaks its JSON-line protocol. */
export async function startHostRig(options: HostRigOptions = {}): Promise<HostRig> {
  const harness = options.harness ?? harnessPath();
  if (harness === null) throw new Error("startHostRig: no harness (set CORVANTA_HARNESS)");
  const dataDir = options.dataDir ?? mkdtempSync(join(tmpdir(), "corvanta-rig-data-"));
  const keychainFile =
    options.keychainFile ?? join(mkdtempSync(join(tmpdir(), "corvanta-rig-key-")), "keychain");
  const argv = [
    "--data-dir",
    dataDir,
    "--keychain-file",
    keychainFile,
    ...(options.simulatedDevices ? ["--simulated-devices"] : []),
    ...(options.args ?? []),
  ];

  const opened: string[] = [];
  const untaken: string[] = [];
  const openedWaiters: ((url: string) => void)[] = [];
  const channels = new Map<number, { deliver(message: unknown): void }>();
  let stderrText = "";
  let child: ChildProcessWithoutNullStreams;
  let pending = new Map<number, Pending>();
  let exited: Promise<void>;
  let nextId = 1;

  const describe = (what: string) => `${what}; harness stderr:\n${stderrText}`;

  const onLine = (line: string) => {
    if (line.trim() === "") return;
    let message: Record<string, unknown>;
    try {
      message = JSON.parse(line) as Record<string, unknown>;
    } catch {
      stderrText += `[rig] unparsable line: ${line}\n`;
      return;
    }
    if (typeof message.opened === "string") {
      opened.push(message.opened);
      const waiter = openedWaiters.shift();
      if (waiter) waiter(message.opened);
      else untaken.push(message.opened);
      return;
    }
    if (typeof message.channel === "number") {
      channels.get(message.channel)?.deliver(message.message);
      return;
    }
    const id = message.id;
    if (typeof id !== "number") {
      stderrText += `[rig] line without id: ${line}\n`;
      return;
    }
    const call = pending.get(id);
    pending.delete(id);
    if (!call) return;
    if ("ok" in message) call.resolve(message.ok);
    else call.reject(message.error);
  };

  const launch = () => {
    child = spawn(harness, argv, { stdio: ["pipe", "pipe", "pipe"] });
    const calls = pending;
    child.stderr.setEncoding("utf8");
    child.stderr.on("data", (chunk: string) => {
      stderrText += chunk;
    });
    createInterface({ input: child.stdout }).on("line", onLine);
    exited = new Promise<void>((resolve) => {
      const done = (code: number | null, signal: NodeJS.Signals | null) => {
        for (const call of calls.values())
          call.reject(describe(`harness exited (code ${code}, signal ${signal})`));
        calls.clear();
        resolve();
      };
      child.once("exit", done);
      child.once("error", (error) => {
        stderrText += `[rig] ${error.message}\n`;
        done(null, null);
      });
    });
  };

  // Channels anywhere in the arguments are registered by their id; the host sees {"$channel": id}.
  const register = (value: unknown): void => {
    if (value instanceof HostChannel) {
      const channel = value;
      channels.set(channel.id, {
        deliver: (message) => (channel.closed ? undefined : channel.onmessage(message)),
      });
      return;
    }
    if (Array.isArray(value)) value.forEach(register);
    else if (typeof value === "object" && value !== null) Object.values(value).forEach(register);
  };

  const invoke: RigInvoke = (command, args = {}) =>
    new Promise((resolve, reject) => {
      // A call after the harness's input was closed (it is ending) is refused, not written.
      if (
        child.exitCode !== null ||
        child.signalCode !== null ||
        child.stdin.writableEnded ||
        child.stdin.destroyed
      ) {
        reject(describe("harness is not running"));
        return;
      }
      register(args);
      const id = nextId++;
      pending.set(id, { resolve, reject });
      child.stdin.write(`${JSON.stringify({ id, cmd: command, args })}\n`);
    });

  const endGracefully = async () => {
    if (child.exitCode === null && child.signalCode === null) child.stdin.end();
    await exited;
  };

  launch();
  return {
    invoke,
    dataDir,
    keychainFile,
    opened,
    nextOpened: () =>
      new Promise<string>((resolve) => {
        const url = untaken.shift();
        if (url !== undefined) resolve(url);
        else openedWaiters.push(resolve);
      }),
    stderr: () => stderrText,
    async restart() {
      await endGracefully();
      pending = new Map();
      channels.clear();
      launch();
    },
    async kill() {
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
      await exited;
    },
    stop: endGracefully,
  };
}
