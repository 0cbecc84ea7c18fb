import {
  applyEngineEvent,
  contentFromRows,
  createInitialEngineState,
  startAfterPreflightCountdown,
  type EngineEffect,
  type EngineEvent,
  type EngineState,
  type RideContent,
  sha256Bytes,
} from "@corvanta/domain";
import { memoryLocalStore, MemoryStore } from "@corvanta/test-support";
import type { RideChange } from "../finalizer/changes";
import { createRideFinalizer } from "../finalizer/finalizer";
import { createRideFitFiles } from "../finalizer/fitFiles";
import { createPartition } from "../rider/partition";
import { partitionDirectory } from "../storage/layout";
import { createRideJournal, type RideJournal, type StartInput } from "./journal";

export const PARTITION_ID = "0194a000-0000-7000-8000-00000000a001";
export const WORKOUT_VERSION_ID = "0194a000-0000-7000-8000-00000000b001";
export const FTP_RECORD_ID = "0194a000-0000-7000-8000-00000000c001";
export const START_WALL_MS = Date.UTC(2026, 11, 27, 10, 0, 0);
export const RELEASE = Object.freeze({
  variant: "production",
  releaseChannel: "production",
  appVersion: "1.15.1",
  runtimeVersion: "1.15.1",
});

export function steadyContent(seconds = 120, percent = 70): RideContent {
  return contentFromRows(WORKOUT_VERSION_ID, [[seconds, percent]]);
}

/** A 110 s assessment scored over ticks 30..100. */
export function assessmentContent(): RideContent {
  return contentFromRows(
    WORKOUT_VERSION_ID,
    [
      [30, 60],
      [70, 105],
      [10, 50],
    ],
    {
      protocolVersion: 1,
      scoredIntervalStartTick: 30,
      scoredIntervalEndTick: 100,
      rule: "ramp_75_best_rolling_60s",
    },
  );
}

/** A partition on an in-memory store; `journal()` makes a journal object as a restarted app would. */
export async function journalWorld(store = new MemoryStore()) {
  const env = memoryLocalStore(store);
  await env.deps.fileSystem.ensureDirectory(partitionDirectory(PARTITION_ID));
  const partition = createPartition(env.deps, PARTITION_ID, 1);
  const journal = (): RideJournal =>
    createRideJournal({
      partition,
      fileSystem: env.deps.fileSystem,
      random: env.sources.random,
      clock: env.sources.clock,
      release: RELEASE,
    });
  return { ...env, partition, journal };
}

export type JournalWorld = Awaited<ReturnType<typeof journalWorld>>;

/** The world's FIT files and a finalizer over a fresh journal of it. */
export function worldFinalizer(
  world: JournalWorld,
  options: { rideActive?: () => boolean; onRidesChanged?: (change: RideChange) => void } = {},
) {
  const fitFiles = createRideFitFiles({
    fileSystem: world.deps.fileSystem,
    partitionId: world.partition.partitionId,
    random: world.sources.random,
    clock: world.sources.clock,
    sha256Bytes,
  });
  const finalizer = createRideFinalizer({
    partition: world.partition,
    journal: world.journal(),
    fitFiles,
    rideActive: options.rideActive ?? (() => false),
    clock: world.sources.clock,
    sha256Bytes,
    onRidesChanged: options.onRidesChanged ?? (() => undefined),
  });
  return { finalizer, fitFiles };
}

/** Drives an engine second by second the way the ride controller feeds the journal. */
export class RideDriver {
  state: EngineState;
  t = 10_000;

  constructor(
    readonly journal: RideJournal,
    readonly content: RideContent = steadyContent(),
    readonly assessment = false,
    readonly startedAtWallMs = START_WALL_MS,
  ) {
    const created = createInitialEngineState({
      content,
      ftpWatts: 250,
      assessment,
      startedAtWallMs,
      snapshotSchemaVersion: 1,
    });
    if (!created.ok) throw new Error("engine");
    this.state = created.value;
  }

  get wallMs(): number {
    return this.startedAtWallMs + this.t;
  }

  startInput(): StartInput {
    return {
      startedAtWallMs: this.startedAtWallMs,
      initialState: this.state,
      contentHash: this.content.contentHash,
      ftpWatts: 250,
      assessment: this.assessment,
      deviceCapabilities: { powerRange: null },
      workoutVersionId: WORKOUT_VERSION_ID,
      ftpRecordId: FTP_RECORD_ID,
    };
  }

  private take(next: {
    state: EngineState;
    effects: readonly EngineEffect[];
    rejection?: unknown;
  }): readonly EngineEffect[] {
    if (next.rejection !== undefined) throw new Error(JSON.stringify(next.rejection));
    this.state = next.state;
    return next.effects;
  }

  apply(event: EngineEvent): readonly EngineEffect[] {
    return this.take(applyEngineEvent(this.state, event));
  }

  async begin() {
    this.apply({ kind: "trainerConnected", monotonicMs: this.t, generation: 1 });
    this.apply({ kind: "trainerControlGranted", monotonicMs: this.t, generation: 1 });
    const effects = this.take(startAfterPreflightCountdown(this.state, this.t));
    return this.journal.record(effects, this.wallMs);
  }

  /** The engine's effects of one active second with a sample of `watts`, not yet recorded. */
  step(watts = 175): readonly EngineEffect[] {
    this.apply({
      kind: "trainerSample",
      monotonicMs: this.t + 500,
      receiptMonotonicMs: this.t + 500,
      connectionGeneration: 1,
      powerWatts: watts,
      cadenceRpm: 90,
    });
    this.t += 1000;
    return this.apply({ kind: "advanceTo", monotonicMs: this.t });
  }

  /** One active second with a sample of `watts`; answers the ack of its record call. */
  async second(watts = 175) {
    return this.journal.record(this.step(watts), this.wallMs);
  }

  async ride(seconds: number, watts = 175) {
    for (let i = 0; i < seconds; i += 1) {
      const ack = await this.second(watts);
      if (ack.stalled !== null) throw new Error(JSON.stringify(ack.stalled));
      const checkpoint = await this.journal.checkpoint(this.state, this.wallMs);
      if (!checkpoint.ok) throw new Error(JSON.stringify(checkpoint.failure));
    }
  }

  async event(event: EngineEvent) {
    return this.journal.record(this.apply(event), this.wallMs);
  }
}
