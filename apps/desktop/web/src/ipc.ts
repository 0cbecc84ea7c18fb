// The bridge to the native host: one invoke function for named commands and ordered channels for
// the messages that the host streams back.

export type IpcArgs = Record<string, unknown>;

// Carries one call to the host. Replies resolve; failures reject with a bare string.
export interface IpcTransport {
  invoke(command: string, args: IpcArgs): Promise<unknown>;
}

interface WebKitHandler {
  postMessage(message: string): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, WebKitHandler | undefined> };
    __corvantaIpc?: { deliver(channel: number, message: unknown): void };
  }
}

const HANDLER = "ipc";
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
  return typeof reason === "string" ? reason : reason instanceof Error ? reason.message : String(reason);
}

// The transport of the desktop web view: the host's script message handler, which answers every
// message with {"ok": reply} or {"err": text}.
export function webViewTransport(target: Window = window): IpcTransport | null {
  const handler = target.webkit?.messageHandlers?.[HANDLER];
  if (!handler) return null;
  return {
    async invoke(command, args) {
      let answer: unknown;
      try {
        answer = await handler.postMessage(JSON.stringify({ cmd: command, args }));
      } catch (reason) {
        throw rejection(reason);
      }
      const envelope = (typeof answer === "string" ? JSON.parse(answer) : answer) as { ok?: unknown; err?: unknown };
      if ("err" in envelope) throw rejection(envelope.err);
      return envelope.ok ?? null;
    },
  };
}

// Replaces the transport (tests install a fake; null restores the web view's own).
export function installTransport(replacement: IpcTransport | null): void {
  transport = replacement;
}

// Calls a native command. Rejects with the host's string: a CommandError name such as "cancelled",
// or a framework text.
export async function invoke<T = unknown>(command: string, args: IpcArgs = {}): Promise<T> {
  const active = transport ?? (typeof window === "undefined" ? null : webViewTransport(window));
  if (!active) throw "Corvanta host unavailable";
  try {
    return (await active.invoke(command, args)) as T;
  } catch (reason) {
    throw rejection(reason);
  }
}

if (typeof window !== "undefined") {
  Object.defineProperty(window, "__corvantaIpc", { value: { deliver }, writable: false, configurable: false });
}
