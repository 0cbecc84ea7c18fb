import {
  contentFromRows,
  currentTargetWatts,
  createInitialEngineState,
  sha256Bytes,
  sha256Text,
  type RideContent,
} from "@corvanta/domain";
import { validateFitFile } from "@corvanta/fit";
import {
  decodeFitnessMachineFeature,
  type ControlCommand,
  type ControlOutcome,
  type ControlPointResult,
  type SupportedPowerRange,
} from "@corvanta/ftms";
import {
  createVirtualTime,
  memoryFileSystem,
  MemoryStore,
  type HostRig,
  type VirtualTime,
} from "@corvanta/test-support";
import { createRememberedDevicePort } from "../ble/rememberedDevice";
import { createBleSession } from "../ble/session";
import { hostTransport } from "../ble/testing";
import type {
  BleSession,
  BleSessionEvent,
  BleTransport,
  BleSessionState,
  TrainerCapabilities,
} from "../ble/types";
import { createCockpitStore, type CockpitStore } from "../cockpit/store";
import { createRideFinalizer } from "../finalizer/finalizer";
import { createRideFitFiles } from "../finalizer/fitFiles";
import { createRideJournal, type RideJournal } from "../journal";
import {
  FTP_RECORD_ID,
  journalWorld,
  RELEASE,
  WORKOUT_VERSION_ID,
  worldFinalizer,
} from "../journal/testing";
import type { Partition } from "../rider/partition";
import { assembleRideSession, type RideSession } from "../session/rideSession";
import { createBackgroundRuntime } from "../session/runtime";
import type { TimerPort } from "../session/timers";
import { openLocalStore } from "../storage/open";
import { quarantineDocument } from "../storage/quarantine";
import { ACTIVE_RIDE_NOTIFICATION_COPY, TRAINERLESS_RIDE_NOTIFICATION_COPY } from "./notification";
import {
  createProductRideController,
  type RideBle,
  type RideController,
  type RideRuntime,
  type RideSessionBundle,
} from "./controller";
import type { Clearance, TrainerLink } from "./types";

/** How the scripted trainer answers one opcode: a result after a delay, or held until released. */
export interface ControlScript {
  readonly result?: ControlPointResult | "timeout" | "throw";
  readonly delayMs?: number;
  readonly hold?: boolean;
}

/** A written control command with the virtual time it reached the trainer. */
export interface ControlWrite {
  readonly opcode: number;
  readonly bytes: readonly number[];
  readonly atMs: number;
}

const featureBytes = (simulation: boolean) => {
  const targets = 0x08 | (simulation ? 1 << 13 : 0);
  return [0x00, 0x40, 0x00, 0x00, targets & 0xff, (targets >> 8) & 0xff, 0, 0];
};

/** Capabilities of a scripted trainer: power targets in the range, simulation optional. */
export function scriptedCapabilities(
  range: SupportedPowerRange = { minimumWatts: 0, maximumWatts: 2000, minimumIncrementWatts: 1 },
  simulation = false,
): TrainerCapabilities {
  const feature = decodeFitnessMachineFeature(featureBytes(simulation));
  if (!feature.ok) throw new Error("feature bytes");
  return Object.freeze({ feature: feature.value, powerRange: Object.freeze({ ...range }) });
}

/** A Bluetooth session on virtual time whose trainer answers control commands from a script. */
export class ScriptedBleSession implements RideBle {
  private listeners = new Set<(event: BleSessionEvent) => void>();
  private current: BleSessionState = {
    adapter: "powered-on",
    trainer: "idle",
    heartRate: "idle",
    scan: null,
  };
  private scripts = new Map<number, ControlScript[]>();
  private held: (() => void)[] = [];
  generation = 0;
  caps: TrainerCapabilities | undefined = scriptedCapabilities();
  readonly writes: ControlWrite[] = [];

  constructor(readonly time: VirtualTime) {}

  state = (): BleSessionState => this.current;
  capabilities = (): TrainerCapabilities | undefined =>
    this.current.trainer === "ready" ? this.caps : undefined;

  subscribe = (listener: (event: BleSessionEvent) => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  emit(event: BleSessionEvent): void {
    for (const listener of [...this.listeners]) listener(event);
  }

  setState(patch: Partial<BleSessionState>): void {
    this.current = { ...this.current, ...patch };
    this.emit({ type: "state", state: this.current });
  }

  /** Queues answers for the next commands of an opcode; without a script a command succeeds at once. */
  script(opcode: number, ...answers: ControlScript[]): void {
    this.scripts.set(opcode, [...(this.scripts.get(opcode) ?? []), ...answers]);
  }

  /** Answers every held command. */
  releaseHeld(): void {
    const held = this.held;
    this.held = [];
    for (const release of held) release();
  }

  opcodes(): number[] {
    return this.writes.map((w) => w.opcode);
  }

  submitControl = async (command: ControlCommand): Promise<ControlOutcome> => {
    if (this.current.trainer !== "ready") throw new Error("Trainer is not ready.");
    this.writes.push({ opcode: command.opcode, bytes: [...command.bytes], atMs: this.time.now() });
    const script = this.scripts.get(command.opcode)?.shift() ?? {};
    if (script.hold === true) await new Promise<void>((resolve) => this.held.push(resolve));
    if ((script.delayMs ?? 0) > 0)
      await new Promise<void>((resolve) => this.time.timers.setTimeout(resolve, script.delayMs!));
    if (script.result === "throw") throw new Error("Trainer disconnected before control completed.");
    const outcome: ControlOutcome =
      script.result === "timeout"
        ? { kind: "timeout", requestOpcode: command.opcode }
        : { kind: "indication", requestOpcode: command.opcode, result: script.result ?? "success" };
    this.emit({ type: "control-result", outcome });
    return outcome;
  };

  disconnectTrainer = async (): Promise<void> => {
    this.current = { ...this.current, trainer: "idle" };
    this.emit({ type: "state", state: this.current });
  };

  /** Links the trainer with the next generation and announces it. */
  connectTrainer(): number {
    this.generation += 1;
    this.current = { ...this.current, trainer: "ready" };
    this.emit({ type: "state", state: this.current });
    this.emit({
      type: "connection",
      role: "trainer",
      status: "connected",
      connectionGeneration: this.generation,
    });
    return this.generation;
  }

  dropTrainer(): void {
    this.current = { ...this.current, trainer: "reconnect-wait" };
    this.emit({ type: "state", state: this.current });
    this.emit({
      type: "connection",
      role: "trainer",
      status: "disconnected",
      connectionGeneration: this.generation,
    });
  }

  telemetry(powerWatts?: number, cadenceRpm = 90, generation = this.generation): void {
    this.emit({
      type: "trainer-telemetry",
      value: { ...(powerWatts === undefined ? {} : { powerWatts }), cadenceRpm },
      receiptMonotonicMs: this.time.now(),
      connectionGeneration: generation,
    });
  }
}

/** A background runtime that records what it was told. */
export class RecordingRuntime implements RideRuntime {
  readonly calls: string[] = [];
  rejectActive = false;
  rideActive = async (): Promise<void> => {
    this.calls.push("active");
    if (this.rejectActive) throw new Error("keep-awake refused");
  };
  rideEnded = async (): Promise<void> => {
    this.calls.push("ended");
  };
}

/** Three steps of 20 s: 100 s at a steady 60 %, then a ramp from 60 % to 90 % and a block at 90 %. */
export function threeStepContent(): RideContent {
  return contentFromRows(WORKOUT_VERSION_ID, [
    [20, 60],
    [20, 60, 90],
    [20, 90],
  ]);
}

/** One controller over the real journal, finalizer and store, a scripted session and virtual time. */
export async function rideWorld(
  options: {
    content?: RideContent;
    trainerless?: boolean;
    store?: MemoryStore;
    cockpit?: CockpitStore;
  } = {},
) {
  const time = createVirtualTime({ monotonicStartMs: 5000, wallStartMs: Date.UTC(2026, 11, 27, 9) });
  const memory = options.store ?? new MemoryStore();
  const world = await journalWorld(memory);
  const content = options.content ?? threeStepContent();
  const ble = new ScriptedBleSession(time);
  const runtime = new RecordingRuntime();
  const cockpit: CockpitStore = options.cockpit ?? createCockpitStore();
  let clearance: Clearance | null = null;
  let link: TrainerLink | null = null;
  const session: RideSessionBundle = {
    ble,
    runtime,
    getClearance: () => clearance,
    setClearance: (next) => {
      clearance = next;
    },
    getTrainerLink: () => link,
  };
  let controller: RideController | null = null;
  const { finalizer, fitFiles } = worldFinalizer(world, {
    rideActive: () => controller?.isActive() ?? false,
  });
  const real = world.journal();
  const samples = { recorded: 0 };
  const journal: RideJournal = {
    ...real,
    record: (effects, wallMs) => {
      samples.recorded += effects.filter((e) => e.kind === "journalSample").length;
      return real.record(effects, wallMs);
    },
  };
  controller = createProductRideController({
    session,
    journal,
    finalizer,
    store: cockpit,
    now: time.now,
    wallNow: time.wallNow,
    timers: time.timers,
    notificationContent: (trainerless) =>
      (trainerless ? TRAINERLESS_RIDE_NOTIFICATION_COPY : ACTIVE_RIDE_NOTIFICATION_COPY).en,
  });

  const firstTarget = (ftpWatts: number) => {
    const created = createInitialEngineState({
      content,
      ftpWatts,
      assessment: false,
      trainerless: options.trainerless === true,
      startedAtWallMs: 0,
      snapshotSchemaVersion: 1,
    });
    if (!created.ok) throw new Error("content");
    return currentTargetWatts(created.value);
  };

  /** Links the trainer (unless trainerless) and leaves a fresh clearance for the content. */
  function clear(patch: Partial<Clearance> = {}): Clearance {
    let trainer: Clearance["trainer"] = null;
    if (options.trainerless !== true) {
      const generation = ble.state().trainer === "ready" ? ble.generation : ble.connectTrainer();
      link = { label: "Scripted trainer", connectionGeneration: generation };
      trainer = { label: link.label, capabilities: ble.caps!, connectionGeneration: generation };
    }
    clearance = Object.freeze({
      workoutVersionId: content.workoutVersionId,
      contentHash: content.contentHash,
      ftpRecordId: FTP_RECORD_ID,
      ftpWatts: patch.ftpWatts ?? 250,
      assessment: false,
      firstTargetWatts: firstTarget(patch.ftpWatts ?? 250),
      trainer,
      heartRateConnected: false,
      notification: "active",
      availableBytes: 1_000_000_000,
      clearedAtWallMs: time.wallNow(),
      ...patch,
    });
    return clearance;
  }

  /** Clears and starts a ride, leaving it riding. */
  async function ride(patch: Partial<Clearance> = {}): Promise<void> {
    clear(patch);
    await controller!.start(content);
  }

  /** Rides `seconds` with a power sample every 250 ms. */
  async function pedal(seconds: number, watts = 150): Promise<void> {
    for (let i = 0; i < seconds * 4; i += 1) {
      ble.telemetry(watts);
      await time.advance(250);
    }
  }

  return {
    time,
    memory,
    world,
    content,
    ble,
    runtime,
    cockpit,
    controller,
    finalizer,
    fitFiles,
    journal,
    samples,
    clear,
    ride,
    pedal,
    setLink: (next: TrainerLink | null) => {
      link = next;
    },
    clearance: () => clearance,
    status: () => cockpit.getSnapshot().rideStatus,
    engine: () => controller!.engine(),
    journalWorld: world,
  };
}

/** The web view's timers as a timer port. */
export const REAL_TIMERS: TimerPort = {
  setTimeout: (callback, ms) => setTimeout(callback, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/** Waits on real time until `check` holds. */
export async function until(check: () => boolean, what: string, limitMs = 20_000): Promise<void> {
  const start = Date.now();
  while (!check()) {
    if (Date.now() - start > limitMs) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

/** The rider partition in a harness's own store, opened as the app would. */
async function hostPartition(rig: HostRig) {
  const store = {
    handle: (request: unknown) => rig.invoke("local_store", { request }),
  } as unknown as MemoryStore;
  let counter = 0;
  const deps = {
    fileSystem: memoryFileSystem(store),
    random: {
      randomBytes: (n: number) => Uint8Array.from({ length: n }, () => (counter++ * 53 + 7) & 0xff),
    },
    clock: { nowMs: () => Date.now() },
    sha256Text,
  };
  const opened = await openLocalStore(deps);
  if (!opened.ok) throw new Error(JSON.stringify(opened.failure));
  return { deps, partition: opened.partition as Partition };
}

/**
 * A ride session over a running harness: the real Bluetooth session, runtime, journal, finalizer
 * and FIT files in the host's store, a fresh cockpit store, on real time. `transport` and
 * `instrument` may wrap the transport and the session, `controllerTimers` the controller's clock.
 */
export async function hostRide(
  rig: HostRig,
  options: {
    transport?: (transport: BleTransport) => BleTransport;
    instrument?: (ble: BleSession) => BleSession;
    controllerTimers?: TimerPort;
  } = {},
) {
  const { deps, partition } = await hostPartition(rig);
  const keepAwake: string[] = [];
  const opened = await hostTransport(rig);
  const base = createBleSession({
    transport: options.transport?.(opened) ?? opened,
    now: () => performance.now(),
    timers: REAL_TIMERS,
    storage: createRememberedDevicePort({
      documents: partition.documents,
      quarantine: (name) => quarantineDocument(deps, partition.partitionId, name),
      wallNowMs: () => Date.now(),
    }),
  });
  const ble = options.instrument?.(base) ?? base;
  const events: BleSessionEvent[] = [];
  ble.subscribe((event) => events.push(event));
  const journalOf = (): RideJournal =>
    createRideJournal({
      partition,
      fileSystem: deps.fileSystem,
      random: deps.random,
      clock: deps.clock,
      release: RELEASE,
    });
  const fitFiles = createRideFitFiles({
    fileSystem: deps.fileSystem,
    partitionId: partition.partitionId,
    random: deps.random,
    clock: deps.clock,
    sha256Bytes,
  });
  const samples = { recorded: 0 };
  const recorded = journalOf();
  const journal: RideJournal = {
    ...recorded,
    record: (effects, wallMs) => {
      samples.recorded += effects.filter((e) => e.kind === "journalSample").length;
      return recorded.record(effects, wallMs);
    },
  };
  const store = createCockpitStore();
  let session: RideSession | null = null;
  const finalizer = createRideFinalizer({
    partition,
    journal: journalOf(),
    fitFiles,
    rideActive: () => session?.ride.isActive() ?? false,
    clock: deps.clock,
    sha256Bytes,
    onRidesChanged: () => undefined,
  });
  const keepAwakeCall = async (active: boolean) => {
    keepAwake.push(active ? "on" : "off");
    await rig.invoke("keep_awake", { active });
  };
  const notifications = { state: () => "idle", stopRideService: async () => undefined };
  const runtime = createBackgroundRuntime({
    notifications,
    keepAwake: {
      activateRideKeepAwake: () => keepAwakeCall(true),
      deactivateRideKeepAwake: () => keepAwakeCall(false),
    },
    appState: { current: () => "active", subscribe: () => () => undefined },
    onStopRequested: () => session?.ride.stopFromNotification(),
  });
  const made = assembleRideSession({
    ble,
    runtime,
    notifications,
    journal,
    finalizer,
    createController: (bundle) =>
      createProductRideController({
        session: bundle,
        journal,
        finalizer,
        store,
        now: () => performance.now(),
        wallNow: () => Date.now(),
        timers: options.controllerTimers ?? REAL_TIMERS,
        notificationContent: () => ACTIVE_RIDE_NOTIFICATION_COPY.en,
      }),
  });
  session = made;

  /** Scans, links the simulated trainer and leaves a clearance for the content, as the preflight does. */
  async function clear(content: RideContent): Promise<void> {
    await ble.scan("trainer", 8000);
    await until(() => ble.candidates("trainer").length > 0, "the simulated trainer");
    const candidate = ble.candidates("trainer")[0]!;
    await ble.connectTrainer(candidate, "local");
    const linked = events.findLast((e) => e.type === "connection" && e.status === "connected");
    const connectionGeneration = linked?.type === "connection" ? linked.connectionGeneration : 1;
    made.setTrainerLink({ label: candidate.label, connectionGeneration });
    const created = createInitialEngineState({
      content,
      ftpWatts: 250,
      assessment: false,
      startedAtWallMs: Date.now(),
      snapshotSchemaVersion: 1,
    });
    if (!created.ok) throw new Error("engine");
    made.setClearance({
      workoutVersionId: content.workoutVersionId,
      contentHash: content.contentHash,
      ftpRecordId: FTP_RECORD_ID,
      ftpWatts: 250,
      assessment: false,
      firstTargetWatts: currentTargetWatts(created.value),
      trainer: { label: candidate.label, capabilities: ble.capabilities()!, connectionGeneration },
      heartRateConnected: false,
      notification: "active",
      availableBytes: 1e9,
      clearedAtWallMs: Date.now(),
    });
  }

  /** The finalized ride and its validated FIT file. */
  async function fitOf(rideId: string) {
    const ride = await finalizer.findRide(rideId);
    if (ride === null) throw new Error("no ride");
    const file = await fitFiles.read(ride);
    if (file.kind !== "intact") throw new Error(file.kind);
    return { ride, fit: validateFitFile(file.bytes) };
  }

  return { session: made, ride: made.ride, events, store, finalizer, keepAwake, samples, clear, fitOf };
}
