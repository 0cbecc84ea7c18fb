import {
  arrayOf,
  atRoot,
  integer,
  issue,
  objectOf,
  optionalOf,
  refined,
  string,
  variantOf,
} from "@corvanta/domain";
import type {
  BleEventFeed,
  BleOperation,
  BleOperationPort,
  BleTransport,
  RandomUuid,
  ScanCallback,
  TransportAdapterState,
} from "./types";

const byte = refined(integer, (value, path) =>
  value >= 0 && value <= 255 ? [] : [issue(path, "range", "expected a byte")],
);

const parseChannelMessage = atRoot(
  variantOf("kind", {
    candidate: {
      scan: string,
      device: objectOf({ id: string, name: optionalOf(string), serviceUuids: arrayOf(string) }),
    },
    disconnected: { id: string, link: string },
    state: { state: string },
    value: { id: string, link: string, characteristic: string, bytes: arrayOf(byte) },
  }),
);

const parseText = atRoot(string);
const parseCharacteristics = atRoot(arrayOf(string));
const parseBytes = atRoot(arrayOf(byte));

/** Transport rejections: the host's texts and these. */
export const TRANSPORT_FAILURES = {
  scan: "Expected a live adapter and one service",
  unavailable: "Connection unavailable",
  noLink: "No active link",
  noSubscription: "Missing GATT subscription",
  reply: "Unexpected Bluetooth reply",
} as const;

interface Link {
  readonly token: string;
  readonly listeners: Map<string, Set<(bytes: Uint8Array) => void>>;
  readonly disconnectHandlers: Set<() => void>;
}

interface Scan {
  readonly id: string;
  readonly callback: ScanCallback;
}

/** The error a transport rejects with: host texts become an `Error` with the same message. */
export function asError(reason: unknown): Error {
  return reason instanceof Error ? reason : new Error(typeof reason === "string" ? reason : String(reason));
}

const defaultUuid: RandomUuid = () => globalThis.crypto.randomUUID().toLowerCase();

/**
 * A transport over an operation function and a feed of channel messages. Malformed messages, and
 * any message once the transport is destroyed, are dropped.
 */
export function transport(
  send: BleOperationPort,
  feed: BleEventFeed,
  randomUuid: RandomUuid = defaultUuid,
): BleTransport {
  let destroyed = false;
  let destroying: Promise<void> | null = null;
  let scan: Scan | null = null;
  let stateMessages = 0;
  const links = new Map<string, Link>();
  const stateListeners = new Set<(state: TransportAdapterState) => void>();

  const call = async (request: BleOperation): Promise<unknown> => {
    try {
      return await send(request);
    } catch (reason) {
      throw asError(reason);
    }
  };
  const decoded = <T>(result: { ok: true; value: T } | { ok: false }): T => {
    if (!result.ok) throw new Error(TRANSPORT_FAILURES.reply);
    return result.value;
  };
  const currentLink = (id: string): Link => {
    const link = links.get(id);
    if (destroyed || link === undefined) throw new Error(TRANSPORT_FAILURES.noLink);
    return link;
  };
  const stillCurrent = (id: string, link: Link): void => {
    if (destroyed || links.get(id) !== link) throw new Error(TRANSPORT_FAILURES.noLink);
  };

  feed((raw) => {
    if (destroyed) return;
    const parsed = parseChannelMessage(raw);
    if (!parsed.ok) return;
    const message = parsed.value;
    switch (message.kind) {
      case "state":
        stateMessages += 1;
        for (const listener of [...stateListeners]) listener(message.state);
        return;
      case "candidate":
        if (scan !== null && message.scan === scan.id) {
          const { id, name, serviceUuids } = message.device;
          scan.callback(Object.freeze(name === undefined ? { id, serviceUuids } : { id, name, serviceUuids }));
        }
        return;
      case "disconnected": {
        const link = links.get(message.id);
        if (link === undefined || link.token !== message.link) return;
        links.delete(message.id);
        for (const handler of [...link.disconnectHandlers]) handler();
        return;
      }
      case "value": {
        const link = links.get(message.id);
        if (link === undefined || link.token !== message.link) return;
        const listeners = link.listeners.get(message.characteristic);
        if (listeners === undefined) return;
        for (const listener of [...listeners]) listener(Uint8Array.from(message.bytes));
        return;
      }
    }
  });

  const state = async (): Promise<TransportAdapterState> => decoded(parseText(await call({ op: "state" })));

  return {
    state,

    onStateChange(listener) {
      const wrapped = (value: TransportAdapterState) => listener(value);
      stateListeners.add(wrapped);
      const seen = stateMessages;
      state()
        .catch((): TransportAdapterState => "unsupported")
        .then((value) => {
          if (seen === stateMessages && stateListeners.has(wrapped)) listener(value);
        });
      return () => {
        stateListeners.delete(wrapped);
      };
    },

    async startScan(services, callback) {
      if (destroyed || services.length !== 1) throw new Error(TRANSPORT_FAILURES.scan);
      const current: Scan = { id: randomUuid(), callback };
      scan = current;
      try {
        await call({ op: "scan", service: services[0]!, scan: current.id });
      } catch (error) {
        if (scan === current) scan = null;
        throw error;
      }
    },

    async stopScan() {
      const current = scan;
      scan = null;
      if (current !== null && !destroyed) await call({ op: "stopScan", scan: current.id });
    },

    async connect(id) {
      if (destroyed || links.has(id)) throw new Error(TRANSPORT_FAILURES.unavailable);
      const link: Link = { token: randomUuid(), listeners: new Map(), disconnectHandlers: new Set() };
      links.set(id, link);
      try {
        await call({ op: "connect", id, link: link.token });
      } catch (error) {
        if (links.get(id) === link) links.delete(id);
        throw error;
      }
      stillCurrent(id, link);
    },

    async discoverAll(id) {
      const link = currentLink(id);
      const characteristics = decoded(parseCharacteristics(await call({ op: "discover", id, link: link.token })));
      stillCurrent(id, link);
      for (const characteristic of characteristics) {
        if (!link.listeners.has(characteristic)) link.listeners.set(characteristic, new Set());
      }
      return characteristics;
    },

    async cancelConnection(id) {
      const link = links.get(id);
      if (link === undefined) return;
      links.delete(id);
      if (!destroyed) await call({ op: "disconnect", id, link: link.token });
    },

    onDeviceDisconnected(id, handler) {
      const link = currentLink(id);
      const wrapped = () => handler();
      link.disconnectHandlers.add(wrapped);
      return () => {
        link.disconnectHandlers.delete(wrapped);
      };
    },

    monitor(id, _service, characteristic, listener) {
      const listeners = currentLink(id).listeners.get(characteristic);
      if (listeners === undefined) throw new Error(TRANSPORT_FAILURES.noSubscription);
      const wrapped = (bytes: Uint8Array) => listener(bytes);
      listeners.add(wrapped);
      return () => {
        listeners.delete(wrapped);
      };
    },

    async read(id, service, characteristic) {
      const link = currentLink(id);
      const reply = await call({ op: "read", id, link: link.token, service, characteristic });
      stillCurrent(id, link);
      return Uint8Array.from(decoded(parseBytes(reply)));
    },

    async write(id, service, characteristic, bytes) {
      const link = currentLink(id);
      await call({ op: "write", id, link: link.token, service, characteristic, bytes: Array.from(bytes) });
      stillCurrent(id, link);
    },

    destroy() {
      if (destroying !== null) return destroying;
      destroyed = true;
      scan = null;
      links.clear();
      stateListeners.clear();
      destroying = send({ op: "close" }).then(
        () => undefined,
        () => undefined,
      );
      return destroying;
    },
  };
}
