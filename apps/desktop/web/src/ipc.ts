// The bridge to the native host: one invoke function for named commands and ordered channels for
// the messages that the host streams back.

export type IpcArgs = Record<string, unknown>;

// Carries one call to the host. Replies resolve; failures reject with a bare string.
export interface IpcTransport {
  invoke(command: string, args: IpcArgs): Promise<unknown>;
}

declare global {
  interface Window {
    __corvantaIpc?: { deliver(channel: number, message: unknown): void };
  }
}

const channels = new Map<number, Channel<never>>();
let nextChannel = 1;
let transport: IpcTransport | null = null;

// A stream of messages from the host for one call, passed as an argument of that call.
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;

  constructor(onmessage: (message: T) => void = () => undefined) {
    this.id = nextChannel++;
    this.onmessage = onmessage;
    channels.set(this.id, this as Channel<never>);
  }

  // Stops delivery; later messages for this channel are dropped.
  close(): void {
    channels.delete(this.id);
  }

  toJSON(): { $channel: number } {
    return { $channel: this.id };
  }
}

function deliver(channel: number, message: unknown): void {
  channels.get(channel)?.onmessage(message as never);
}

function rejection(reason: unknown): string {
  return typeof reason === "string"
    ? reason
    : reason instanceof Error
      ? reason.message
      : String(reason);
}

// The transport of the desktop web view. The host's bridge listens on the main frame's window:
// "corvanta:ipc-probe" is answered at once with "corvanta:ipc-present"; each "corvanta:ipc" event
// carries {id, text} and is answered by a "corvanta:ipc-reply" event {id, reply}, where the reply is
// the host's envelope {"ok": reply} or {"err": text}.
export function webViewTransport(target: Window = window): IpcTransport | null {
  let present = false;
  const onPresent = () => {
    present = true;
  };
  target.addEventListener("corvanta:ipc-present", onPresent);
  target.dispatchEvent(new CustomEvent("corvanta:ipc-probe"));
  target.removeEventListener("corvanta:ipc-present", onPresent);
  if (!present) return null;

  const pending = new Map<number, (reply: string) => void>();
  let nextCall = 1;
  target.addEventListener("corvanta:ipc-reply", (event) => {
    const { id, reply } = JSON.parse(String((event as CustomEvent<unknown>).detail)) as {
      id: number;
      reply: string;
    };
    const settle = pending.get(id);
    pending.delete(id);
    settle?.(reply);
  });
  return {
    async invoke(command, args) {
      const id = nextCall++;
      const answer = await new Promise<string>((resolve) => {
        pending.set(id, resolve);
        const text = JSON.stringify({ cmd: command, args });
        target.dispatchEvent(
          new CustomEvent("corvanta:ipc", { detail: JSON.stringify({ id, text }) }),
        );
      });
      const envelope = JSON.parse(answer) as { ok?: unknown; err?: unknown };
      if ("err" in envelope) throw rejection(envelope.err);
      return envelope.ok ?? null;
    },
  };
}

let webView: IpcTransport | null | undefined;

// Replaces the transport (tests install a fake; null restores the web view's own).
export function installTransport(replacement: IpcTransport | null): void {
  transport = replacement;
}

// Calls a native command. Rejects with the host's string: a CommandError name such as "cancelled",
// or a framework text.
export async function invoke<T = unknown>(command: string, args: IpcArgs = {}): Promise<T> {
  if (webView === undefined && typeof window !== "undefined") webView = webViewTransport(window);
  const active = transport ?? webView ?? null;
  if (!active) throw "Corvanta host unavailable";
  try {
    return (await active.invoke(command, args)) as T;
  } catch (reason) {
    throw rejection(reason);
  }
}

if (typeof window !== "undefined") {
  Object.defineProperty(window, "__corvantaIpc", {
    value: { deliver },
    writable: false,
    configurable: false,
  });
}
