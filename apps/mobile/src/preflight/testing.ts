import { contentFromRows, sha256Text, type RideContent } from "@corvanta/domain";
import { createVirtualTime, type SimDeviceScript, type VirtualTime } from "@corvanta/test-support";
import { SIM_STRAP, SIM_TRAINER, simulatedBle, type SimulatedBle } from "../ble/testing";
import type { FinalizeOutcome, PendingRecordingState, RideFinalizer } from "../finalizer/finalizer";
import type { Clearance } from "../ride/types";
import type { BlePermission } from "./checks";
import { createPreflightController, type PreflightController } from "./controller";
import type {
  InterruptedRecording,
  NotificationPermission,
  PreflightFtp,
  PreflightHost,
  PreflightPorts,
  PreflightSession,
  PreflightTarget,
  SaveInterruptedOutcome,
  TrainerLink,
} from "./ports";

export const PREFLIGHT_VERSION_ID = "0194a000-0000-7000-8000-00000000b001";
export const PREFLIGHT_FTP: PreflightFtp = Object.freeze({ ftpWatts: 250, recordId: "0194a000-0000-7000-8000-00000000c001" });

/** One minute at 70 % FTP: 175 W at 250 W. */
export const steadyMinute = (): RideContent => contentFromRows(PREFLIGHT_VERSION_ID, [[60, 70]]);

/** A session group as the ride session host makes it, over a real Bluetooth session. */
export interface FakeSession extends PreflightSession {
  rideActive: boolean;
  interruptedRecording: InterruptedRecording | null;
  saveInterruptedWith: (recordingId: string) => Promise<SaveInterruptedOutcome>;
}

/** A fake ride session host holding one real session; counts attachments. */
export function fakeHost(ble: SimulatedBle["session"]): PreflightHost & { session: FakeSession; attached(): number } {
  let clearance: Clearance | null = null;
  let link: TrainerLink | null = null;
  let attachments = 0;
  const session: FakeSession = {
    ble,
    getClearance: () => clearance,
    setClearance: (next) => {
      clearance = next;
    },
    getTrainerLink: () => link,
    setTrainerLink: (next) => {
      link = next;
    },
    rideActive: false,
    interruptedRecording: null,
    saveInterruptedWith: async () => ({ kind: "none" }),
    ride: { isActive: () => session.rideActive },
    interrupted: async () => ({ ok: true, value: session.rideActive ? null : session.interruptedRecording }),
    saveInterrupted: (id) => session.saveInterruptedWith(id),
  };
  return {
    session,
    attached: () => attachments,
    async attach() {
      attachments += 1;
      let detached = false;
      return {
        session,
        detach: () => {
          if (!detached) attachments -= 1;
          detached = true;
        },
      };
    },
  };
}

export interface PreflightWorldOptions {
  readonly time?: VirtualTime;
  readonly devices?: readonly SimDeviceScript[];
  readonly adapter?: string;
  /** The catalog's workout: null for none, "corrupt" for one whose hash does not verify. */
  readonly content?: RideContent | null | "corrupt";
  readonly ftp?: PreflightFtp | null;
  /** Free bytes, or null when they cannot be learned. */
  readonly availableBytes?: number | null;
  readonly pending?: PendingRecordingState;
  readonly finalize?: (recordingId: string) => Promise<FinalizeOutcome>;
  readonly notification?: NotificationPermission;
  readonly permission?: BlePermission;
  readonly host?: ReturnType<typeof fakeHost>;
  readonly ble?: SimulatedBle;
  /** A real finalizer in place of the scripted recording ports. */
  readonly finalizer?: Pick<RideFinalizer, "inspectPendingRecording" | "finalizePendingRide" | "discardPendingRecording">;
}

/** A preflight over a fake host holding a real session on the simulator, with every port recorded. */
export function preflightWorld(options: PreflightWorldOptions = {}) {
  const time = options.time ?? options.ble?.time ?? createVirtualTime();
  const ble = options.ble ?? simulatedBle({ time, devices: options.devices ?? [SIM_TRAINER, SIM_STRAP], adapter: options.adapter });
  const host = options.host ?? fakeHost(ble.session);
  const navigations: PreflightTarget[] = [];
  const announced: number[] = [];
  const haptics: number[] = [];
  const content = options.content === undefined ? steadyMinute() : options.content;
  const workout =
    content === null
      ? null
      : {
          preview: { name: "Steady minute" },
          content: content === "corrupt" ? { ...steadyMinute(), contentHash: "0".repeat(64) } : content,
        };
  const calls = { discard: [] as (string | null)[], finalize: [] as string[] };
  const state = {
    pending: options.pending ?? ({ kind: "none" } as PendingRecordingState),
    availableBytes: options.availableBytes === undefined ? 100 * 1024 ** 3 : options.availableBytes,
    ftp: options.ftp === undefined ? PREFLIGHT_FTP : options.ftp,
    notification: options.notification ?? ("active" as NotificationPermission),
    bytesGate: null as Promise<void> | null,
  };
  const ports: { -readonly [K in keyof PreflightPorts]: PreflightPorts[K] } = {
    host,
    catalog: () => ({ getVersion: () => null, loadVersion: async () => workout }),
    currentFtp: () => state.ftp,
    sha256Text,
    availableBytes: async () => {
      if (state.bytesGate !== null) await state.bytesGate;
      if (state.availableBytes === null) throw new Error("unknown");
      return state.availableBytes;
    },
    inspectRecording: async () => state.pending,
    finalizeRecording: async (id) => {
      calls.finalize.push(id);
      return (options.finalize ?? (async () => ({ kind: "none" }) as FinalizeOutcome))(id);
    },
    discardRecording: async (id) => {
      calls.discard.push(id);
      state.pending = { kind: "none" };
      return true;
    },
    checkBlePermissions: async () => options.permission ?? "not-applicable",
    requestBlePermissions: async () => options.permission ?? "not-applicable",
    readNotificationPermission: async () => state.notification,
    requestNotificationPermission: async () => state.notification,
    now: time.now,
    wallNow: time.wallNow,
    haptic: (n) => haptics.push(n),
    announce: (n) => announced.push(n),
    openOsSettings: async () => undefined,
    navigate: (target) => navigations.push(target),
  };
  if (options.finalizer !== undefined) {
    const { finalizer } = options;
    ports.inspectRecording = () => finalizer.inspectPendingRecording();
    ports.finalizeRecording = (id) => finalizer.finalizePendingRide(id);
    ports.discardRecording = (id) => finalizer.discardPendingRecording(id);
  }
  const make = (): PreflightController => createPreflightController(PREFLIGHT_VERSION_ID, ports);
  const controller = make();
  return { time, ble, host, ports, controller, make, navigations, announced, haptics, calls, state };
}

export type PreflightWorld = ReturnType<typeof preflightWorld>;

/** Mounts and lets every started step finish on virtual time. */
export async function mounted(world: PreflightWorld, controller = world.controller): Promise<void> {
  const mounting = controller.mount();
  await world.time.advance(0);
  await mounting;
}

/** Mounts, finds the simulated trainer and connects it; the control test has run. */
export async function withTrainer(world: PreflightWorld): Promise<void> {
  await mounted(world);
  await world.controller.scan("trainer");
  await world.time.advance(200);
  const candidate = world.controller.store.getSnapshot().trainerCandidates[0];
  if (candidate === undefined) throw new Error("no trainer candidate");
  const connecting = world.controller.connect(candidate, "trainer");
  await world.time.advance(500);
  await connecting;
  await world.time.advance(500);
}

/** Detaches, letting a running control test finish on virtual time. */
export async function detached(world: PreflightWorld, controller = world.controller): Promise<void> {
  const detaching = controller.detach();
  await world.time.advance(1000);
  await detaching;
}

/** Ticks every 100 ms for `ms`, as the screen does. */
export async function tickFor(world: PreflightWorld, ms: number, controller = world.controller): Promise<void> {
  for (let at = 0; at < ms; at += 100) {
    await world.time.advance(100);
    controller.tick();
  }
}
