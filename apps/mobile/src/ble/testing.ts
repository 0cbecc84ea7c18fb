import { randomUUID } from "node:crypto";
import {
  createFtmsSimulator,
  createVirtualTime,
  HostChannel,
  type HostRig,
  type SimDeviceScript,
  type VirtualTime,
} from "@corvanta/test-support";
import { sha256Text } from "@corvanta/domain";
import { memoryFileSystem, type MemoryStore } from "@corvanta/test-support";
import { openLocalStore } from "../storage/open";
import { quarantineDocument } from "../storage/quarantine";
import { createRememberedDevicePort } from "./rememberedDevice";
import { createBleSession } from "./session";
import { transport } from "./transport";
import type {
  BleCandidate,
  BleSession,
  BleSessionEvent,
  BleTransport,
  RememberedDevicePort,
  RememberedTrainer,
  SessionTimers,
} from "./types";

/** A trainer and a strap as the simulator's default devices. */
export const SIM_TRAINER: SimDeviceScript = { identifier: "sim-trainer", role: "trainer", name: "  Sim Trainer " };
export const SIM_STRAP: SimDeviceScript = { identifier: "sim-strap", role: "heart-rate", name: "Sim Strap" };

/** An in-memory remembered-device port that keeps what was saved. */
export function memoryRememberedDevices(initial: RememberedTrainer | null = null) {
  let saved = initial;
  const port: RememberedDevicePort & { saved(): RememberedTrainer | null } = {
    load: async () => saved,
    save: async (_scope, device) => {
      saved = { id: device.id, label: device.label };
    },
    clear: async () => {
      saved = null;
    },
    saved: () => saved,
  };
  return port;
}

export interface SimulatedBle {
  readonly time: VirtualTime;
  readonly sim: ReturnType<typeof createFtmsSimulator>;
  readonly transport: BleTransport;
  readonly session: BleSession;
  /** Every session event, with the clock when it was delivered. */
  readonly events: { readonly at: number; readonly event: BleSessionEvent }[];
  of<T extends BleSessionEvent["type"]>(type: T): Extract<BleSessionEvent, { type: T }>[];
  /** Scans for the role until the first candidate shows. */
  find(role: BleCandidate["role"]): Promise<BleCandidate>;
}

/** A real session over a real transport on the simulator and virtual time. */
export function simulatedBle(
  options: {
    devices?: readonly SimDeviceScript[];
    adapter?: string;
    storage?: RememberedDevicePort;
    wrap?: (transport: BleTransport) => BleTransport;
    time?: VirtualTime;
  } = {},
): SimulatedBle {
  const time = options.time ?? createVirtualTime();
  const sim = createFtmsSimulator({ time, devices: options.devices ?? [SIM_TRAINER, SIM_STRAP], adapter: options.adapter });
  let next = 0;
  const uuid = () => `00000000-0000-4000-8000-${(++next).toString(16).padStart(12, "0")}`;
  const base = transport(sim.send, sim.feed, uuid);
  const wired = options.wrap ? options.wrap(base) : base;
  const session = createBleSession({
    transport: wired,
    now: time.now,
    timers: time.timers,
    storage: options.storage ?? memoryRememberedDevices(),
  });
  const events: { at: number; event: BleSessionEvent }[] = [];
  session.subscribe((event) => events.push({ at: time.now(), event }));
  const of = <T extends BleSessionEvent["type"]>(type: T) =>
    events.map((e) => e.event).filter((e): e is Extract<BleSessionEvent, { type: T }> => e.type === type);
  return {
    time,
    sim,
    transport: wired,
    session,
    events,
    of,
    async find(role) {
      const scanning = session.scan(role);
      await time.advance(0);
      await scanning;
      for (let waited = 0; waited < 2000; waited += 50) {
        const found = session.candidates(role)[0];
        if (found !== undefined) return found;
        await time.advance(50);
      }
      throw new Error(`no ${role} candidate`);
    },
  };
}

/** A transport of a new owner on a `corvanta-harness` rig; `owner` is its owner id. */
export async function hostTransport(rig: HostRig): Promise<BleTransport & { readonly owner: string }> {
  const owner = randomUUID();
  let deliver: (message: unknown) => void = () => undefined;
  const events = new HostChannel<unknown>((message) => deliver(message));
  const base = transport(
    (request) => rig.invoke("ble_operation", { owner, request }),
    (handler) => {
      deliver = handler;
    },
    randomUUID,
  );
  await rig.invoke("ble_open", { owner, events });
  return { ...base, owner, destroy: () => base.destroy().finally(() => events.close()) };
}

/** The web view's own timers, for sessions on a real host. */
export const realTimers: SessionTimers = {
  setTimeout: (callback, ms) => setTimeout(callback, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/** Polls until `check` holds, failing after `limitMs` of real time. */
export async function until(check: () => boolean, what: string, limitMs = 10000): Promise<void> {
  const start = Date.now();
  while (!check()) {
    if (Date.now() - start > limitMs) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

/** The local store in the harness's own file tree: its dependencies, the rider partition and the device choice. */
export async function hostStore(rig: HostRig) {
  const store = { handle: (request: unknown) => rig.invoke("local_store", { request }) } as unknown as MemoryStore;
  let counter = 0;
  const deps = {
    fileSystem: memoryFileSystem(store),
    random: { randomBytes: (n: number) => Uint8Array.from({ length: n }, () => (counter++ * 53 + 7) & 0xff) },
    clock: { nowMs: () => Date.now() },
    sha256Text,
  };
  const opened = await openLocalStore(deps);
  if (!opened.ok) throw new Error(JSON.stringify(opened.failure));
  const { partition } = opened;
  const remembered = createRememberedDevicePort({
    documents: partition.documents,
    quarantine: (name) => quarantineDocument(deps, partition.partitionId, name),
    wallNowMs: () => Date.now(),
  });
  return { deps, partition, remembered };
}
