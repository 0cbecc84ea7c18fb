import { contentFromRows, currentTargetWatts, createInitialEngineState, sha256Bytes, type RideContent } from "@corvanta/domain";
import {
  decodeFitnessMachineFeature,
  type ControlCommand,
  type ControlOutcome,
  type ControlPointResult,
  type SupportedPowerRange,
} from "@corvanta/ftms";
import { createVirtualTime, MemoryStore, type VirtualTime } from "@corvanta/test-support";
import type {
  BleSessionEvent,
  BleSessionState,
  TrainerCapabilities,
} from "../ble/types";
import { createCockpitStore, type CockpitStore } from "../cockpit/store";
import { createRideFinalizer } from "../finalizer/finalizer";
import { createRideFitFiles } from "../finalizer/fitFiles";
import type { RideJournal } from "../journal";
import { FTP_RECORD_ID, journalWorld, PARTITION_ID, WORKOUT_VERSION_ID } from "../journal/testing";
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
  options: { content?: RideContent; trainerless?: boolean; store?: MemoryStore } = {},
) {
  const time = createVirtualTime({ monotonicStartMs: 5000, wallStartMs: Date.UTC(2026, 11, 27, 9) });
  const memory = options.store ?? new MemoryStore();
  const world = await journalWorld(memory);
  const content = options.content ?? threeStepContent();
  const ble = new ScriptedBleSession(time);
  const runtime = new RecordingRuntime();
  const cockpit: CockpitStore = createCockpitStore();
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
  const fitFiles = createRideFitFiles({
    fileSystem: world.deps.fileSystem,
    partitionId: PARTITION_ID,
    random: world.sources.random,
    clock: world.sources.clock,
    sha256Bytes,
  });
  let controller: RideController | null = null;
  const finalizer = createRideFinalizer({
    partition: world.partition,
    journal: world.journal(),
    fitFiles,
    rideActive: () => controller?.isActive() ?? false,
    clock: world.sources.clock,
    sha256Bytes,
    onRidesChanged: () => undefined,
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
