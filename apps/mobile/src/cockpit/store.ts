import {
  createRideMetricsAccumulator,
  workoutTickOf,
  type EngineEffect,
  type EngineState,
  type MetricsSampleEffect,
  type RideMetricsAccumulator,
  type RideMetricsSnapshot,
} from "@corvanta/domain";
import type { RideStatus } from "../ride/types";

export const TRACE_SECONDS = 60;
export const SEEK_CONFIRM_WINDOW_MS = 10_000;
export const RAW_POWER_WINDOW_MS = 3000;

/** One recorded second of the trace. */
export interface TraceEntry {
  readonly powerWatts: number | null;
  readonly targetWatts: number;
}

/** A seek the rider is looking at before confirming it. */
export interface SeekPreview {
  readonly tick: number;
  readonly atMs: number;
  readonly back: boolean;
}

/** A trainer power sample of the raw ring. */
export interface RingSample {
  readonly connectionGeneration: number;
  readonly powerWatts: number;
  readonly receiptMonotonicMs: number;
  readonly cadenceRpm?: number;
}

/** Telemetry handed to the store as it arrives. */
export type CockpitTelemetry =
  | {
      readonly kind: "trainer";
      readonly connectionGeneration: number;
      readonly receiptMonotonicMs: number;
      readonly powerWatts?: number;
      readonly cadenceRpm?: number;
    }
  | { readonly kind: "heart-rate"; readonly heartRateBpm: number; readonly receiptMonotonicMs: number };

/** Everything the ride screen renders, frozen; a new object after every change. */
export interface CockpitSnapshot {
  readonly engine: EngineState | null;
  readonly actualByTick: readonly (number | null)[];
  readonly actualVersion: number;
  readonly trace: readonly TraceEntry[];
  readonly seekPreview: SeekPreview | null;
  readonly ring: readonly RingSample[];
  readonly hr: number | null;
  readonly hrReceiptMonotonicMs: number | null;
  readonly metrics: RideMetricsSnapshot | null;
  readonly nowMonotonicMs: number;
  readonly rideStatus: RideStatus;
}

/** The live ride's state for the cockpit; listeners are called synchronously after each change. */
export interface CockpitStore {
  subscribe(listener: () => void): () => void;
  getSnapshot(): CockpitSnapshot;
  batch<T>(work: () => T): T;
  reset(): void;
  setEngine(state: EngineState | null): void;
  apply(step: { readonly state: EngineState; readonly effects: readonly EngineEffect[] }): void;
  ingestTelemetry(telemetry: CockpitTelemetry): void;
  setNow(monotonicMs: number): void;
  previewSeek(tick: number | null): void;
  setRideStatus(patch: Partial<RideStatus>): void;
}

export const IDLE_RIDE_STATUS: RideStatus = Object.freeze({
  busy: false,
  failure: null,
  persistence: "idle",
  rideId: null,
});

const EMPTY: readonly never[] = Object.freeze([]);

/** A store with no ride; the product uses the one from `getCockpitStore`. */
export function createCockpitStore(): CockpitStore {
  let engine: EngineState | null = null;
  let actualByTick: readonly (number | null)[] = EMPTY;
  // Copies are taken from this working array: copying a frozen array takes V8's slow path.
  let actualWork: (number | null)[] = [];
  let actualVersion = 0;
  let trace: readonly TraceEntry[] = EMPTY;
  let seekPreview: SeekPreview | null = null;
  let ring: readonly RingSample[] = EMPTY;
  let hr: number | null = null;
  let hrReceiptMonotonicMs: number | null = null;
  let accumulator: RideMetricsAccumulator | null = null;
  let metricSamples: MetricsSampleEffect[] = [];
  let metrics: RideMetricsSnapshot | null = null;
  let nowMonotonicMs = 0;
  let rideStatus = IDLE_RIDE_STATUS;

  const listeners = new Set<() => void>();
  let depth = 0;
  let dirty = false;
  let snapshot = build();

  function build(): CockpitSnapshot {
    return Object.freeze({
      engine,
      actualByTick,
      actualVersion,
      trace,
      seekPreview,
      ring,
      hr,
      hrReceiptMonotonicMs,
      metrics,
      nowMonotonicMs,
      rideStatus,
    });
  }

  function publish(): void {
    snapshot = build();
    if (depth > 0) {
      dirty = true;
      return;
    }
    for (const listener of [...listeners]) listener();
  }

  function batch<T>(work: () => T): T {
    depth += 1;
    try {
      return work();
    } finally {
      depth -= 1;
      if (depth === 0 && dirty) {
        dirty = false;
        for (const listener of [...listeners]) listener();
      }
    }
  }

  function rebuildMetrics(samples: readonly MetricsSampleEffect[]): void {
    accumulator = createRideMetricsAccumulator();
    for (const sample of samples) accumulator.addActiveSecond(sample);
    metrics = accumulator.snapshot();
  }

  function takeEngine(next: EngineState | null): void {
    const previous = engine;
    if (
      next === null ||
      !next.trainerConnected ||
      previous?.connectionGeneration !== next.connectionGeneration
    )
      ring = EMPTY;
    if (next === null || !next.hrConnected) {
      hr = null;
      hrReceiptMonotonicMs = null;
    }
    engine = next;
    if (next === null) {
      accumulator = null;
      metricSamples = [];
      metrics = null;
    } else if (accumulator === null) {
      rebuildMetrics(metricSamples);
    }
  }

  return {
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    getSnapshot: () => snapshot,
    batch,
    reset() {
      engine = null;
      actualByTick = EMPTY;
      actualWork = [];
      actualVersion = 0;
      trace = EMPTY;
      seekPreview = null;
      ring = EMPTY;
      hr = null;
      hrReceiptMonotonicMs = null;
      accumulator = null;
      metricSamples = [];
      metrics = null;
      nowMonotonicMs = 0;
      rideStatus = IDLE_RIDE_STATUS;
      publish();
    },
    setEngine(state) {
      takeEngine(state);
      publish();
    },
    apply({ state, effects }) {
      const previous = engine;
      const back = previous === null ? 0 : previous.activeWorkoutSeconds - state.activeWorkoutSeconds;
      const tick = workoutTickOf(state);
      if (seekPreview !== null) {
        const jumped = effects.some((e) => e.kind === "journalEvent" && e.event === "jumped");
        const phaseChanged = previous !== null && previous.phase !== state.phase;
        const reached = !seekPreview.back && tick >= seekPreview.tick;
        if (jumped || phaseChanged || reached) seekPreview = null;
      }
      takeEngine(state);
      if (back > 0) {
        metricSamples = metricSamples.slice(0, Math.max(0, metricSamples.length - back));
        rebuildMetrics(metricSamples);
        trace = Object.freeze(trace.slice(0, Math.max(0, trace.length - back)));
      }
      let actualChanged = false;
      if (actualWork.length > tick) {
        actualWork.length = tick;
        actualChanged = true;
      }
      let traced: TraceEntry[] | null = null;
      let sampled = false;
      for (const effect of effects) {
        if (effect.kind === "metricsSample") {
          metricSamples.push(effect);
          accumulator?.addActiveSecond(effect);
          sampled = true;
        } else if (effect.kind === "journalSample") {
          while (actualWork.length < effect.workoutTick) actualWork.push(null);
          actualWork[effect.workoutTick] = effect.powerWatts ?? null;
          actualChanged = true;
          traced ??= trace.slice();
          traced.push(
            Object.freeze({ powerWatts: effect.powerWatts ?? null, targetWatts: effect.targetWatts }),
          );
        }
      }
      if (actualChanged) {
        actualByTick = Object.freeze(actualWork.slice());
        actualVersion += 1;
      }
      if (traced !== null) trace = Object.freeze(traced.slice(-TRACE_SECONDS));
      if (sampled && accumulator !== null) metrics = accumulator.snapshot();
      publish();
    },
    ingestTelemetry(telemetry) {
      if (telemetry.kind === "heart-rate") {
        hr = telemetry.heartRateBpm;
        hrReceiptMonotonicMs = telemetry.receiptMonotonicMs;
        publish();
        return;
      }
      if (
        engine === null ||
        !engine.trainerConnected ||
        engine.connectionGeneration !== telemetry.connectionGeneration
      )
        return;
      if (telemetry.powerWatts !== undefined) {
        const at = telemetry.receiptMonotonicMs;
        const sample: RingSample = Object.freeze({
          connectionGeneration: telemetry.connectionGeneration,
          powerWatts: telemetry.powerWatts,
          receiptMonotonicMs: at,
          ...(telemetry.cadenceRpm === undefined ? {} : { cadenceRpm: telemetry.cadenceRpm }),
        });
        ring = Object.freeze([
          ...ring.filter((entry) => at - entry.receiptMonotonicMs < RAW_POWER_WINDOW_MS),
          sample,
        ]);
      }
      publish();
    },
    setNow(monotonicMs) {
      nowMonotonicMs = monotonicMs;
      if (seekPreview !== null && monotonicMs - seekPreview.atMs >= SEEK_CONFIRM_WINDOW_MS)
        seekPreview = null;
      publish();
    },
    previewSeek(tick) {
      if (tick === null || engine === null) seekPreview = null;
      else
        seekPreview = Object.freeze({
          tick,
          atMs: nowMonotonicMs,
          back: tick < workoutTickOf(engine),
        });
      publish();
    },
    setRideStatus(patch) {
      rideStatus = Object.freeze({ ...rideStatus, ...patch });
      publish();
    },
  };
}

let processStore: CockpitStore | null = null;

/** The one cockpit store of the process. */
export function getCockpitStore(): CockpitStore {
  processStore ??= createCockpitStore();
  return processStore;
}
