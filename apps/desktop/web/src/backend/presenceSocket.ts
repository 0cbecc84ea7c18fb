import { isPlainRecord } from "@corvanta/domain";
import { defaultTransportPorts, type HostChannel, type TransportPorts } from "./ports";

type Handler = ((event: Event) => void) | null;

/** The WebSocket-shaped transport the realtime client is given. */
export interface PresenceSocketLike extends EventTarget {
  readonly readyState: number;
  readonly protocol: string;
  readonly url: string;
  readonly id: string;
  onopen: Handler;
  onclose: Handler;
  onerror: Handler;
  onmessage: Handler;
  send(text: unknown): void;
  close(): void;
}

/** The class of a presence socket whose frames travel through the given host ports. */
export function createPresenceSocketClass(ports: TransportPorts) {
  return class PresenceSocket extends EventTarget implements PresenceSocketLike {
    static readonly CONNECTING = 0;
    static readonly OPEN = 1;
    static readonly CLOSING = 2;
    static readonly CLOSED = 3;
    readonly CONNECTING = 0;
    readonly OPEN = 1;
    readonly CLOSING = 2;
    readonly CLOSED = 3;

    readyState = 0;
    readonly protocol = "";
    readonly url: string;
    readonly id = ports.randomUUID();
    onopen: Handler = null;
    onclose: Handler = null;
    onerror: Handler = null;
    onmessage: Handler = null;
    private queue: Promise<void>;
    private readonly channel: HostChannel;
    private failed = false;

    constructor(url: string | URL) {
      super();
      this.url = String(url);
      this.channel = ports.channel((message) => this.receive(message));
      this.queue = this.command("lobby_open", { id: this.id, events: this.channel });
    }

    send(text: unknown): void {
      if (this.readyState !== 1 || typeof text !== "string") throw new Error("Invalid presence frame");
      this.queue = this.queue.then(() => this.command("lobby_send", { id: this.id, data: text }));
    }

    close(): void {
      if (this.readyState >= 2) return;
      this.readyState = 2;
      this.queue = this.queue.then(async () => {
        await this.closeNative();
        this.finish(1000);
      });
    }

    private async command(name: string, args: Record<string, unknown>): Promise<void> {
      if (this.failed) return;
      try {
        await ports.invoke(name, args);
      } catch {
        this.fail();
      }
    }

    private async closeNative(): Promise<void> {
      await ports.invoke("lobby_close", { id: this.id }).catch(() => undefined);
    }

    private receive(message: unknown): void {
      if (!isPlainRecord(message)) return;
      if (message.kind === "closed") {
        this.finish(1006);
        return;
      }
      if (this.readyState >= 2) return;
      if (message.kind === "open") {
        this.readyState = 1;
        this.fire(new Event("open"), this.onopen);
      } else if (message.kind === "message" && typeof message.data === "string") {
        this.fire(new MessageEvent("message", { data: message.data }), this.onmessage);
      }
    }

    // A failed command also closes the native connection once the queue has drained, so neither it
    // nor the rider's presence outlives a socket the realtime client sees as closed.
    private fail(): void {
      this.failed = true;
      if (this.readyState < 2) {
        this.fire(new Event("error"), this.onerror);
        this.readyState = 2;
        this.queue = this.queue.then(() => this.closeNative());
      }
      this.finish(1006);
    }

    private finish(code: number): void {
      if (this.readyState === 3) return;
      this.readyState = 3;
      this.channel.close();
      this.fire(Object.assign(new Event("close"), { code, reason: "", wasClean: code === 1000 }), this.onclose);
    }

    private fire(event: Event, handler: Handler): void {
      handler?.call(this, event);
      this.dispatchEvent(event);
    }
  };
}

/** The realtime transport of the desktop web view: frames go through `lobby_open`, `lobby_send` and `lobby_close`. */
export const PresenceSocket = createPresenceSocketClass(defaultTransportPorts);
