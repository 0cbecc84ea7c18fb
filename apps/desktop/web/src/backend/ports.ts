import { Channel } from "../ipc";
import { defaultInvoke, type Invoke } from "../ports/invoke";

/** A channel the host streams messages on, passed as a command argument. */
export interface HostChannel {
  onmessage: (message: never) => void;
  close(): void;
}

/** What the backend transports reach: the host's commands, channels and a random UUID source. */
export interface TransportPorts {
  readonly invoke: Invoke;
  readonly channel: (onmessage: (message: unknown) => void) => HostChannel;
  readonly randomUUID: () => string;
}

/** The web view's own commands, channels and random source. */
export const defaultTransportPorts: TransportPorts = {
  invoke: defaultInvoke,
  channel: (onmessage) => new Channel(onmessage),
  randomUUID: () => globalThis.crypto.randomUUID(),
};
