import type { RideOutcome } from "../records/vocabularies";
import type {
  BareJournalEventName,
  JournalEventEffect,
  JournalSampleEffect,
  MetricsSampleEffect,
  TrainerIntentEffect,
} from "./types";

export const journal = (event: BareJournalEventName): JournalEventEffect =>
  Object.freeze({ kind: "journalEvent", event });

export const journalPercent = (
  event: "intensity-changed" | "intensity-lock-engaged" | "intensity-lock-released",
  percent: number,
): JournalEventEffect => Object.freeze({ kind: "journalEvent", event, percent });

export const targetChanged = (watts: number): JournalEventEffect =>
  Object.freeze({ kind: "journalEvent", event: "target-changed", watts });

export const jumped = (activeSeconds: number): JournalEventEffect =>
  Object.freeze({ kind: "journalEvent", event: "jumped", activeSeconds });

export const ended = (outcome: RideOutcome): JournalEventEffect =>
  Object.freeze({ kind: "journalEvent", event: "ended", outcome });

export const intent = (
  name: "request-control" | "start-resume" | "stop" | "pause",
): TrainerIntentEffect => Object.freeze({ kind: "trainerIntent", intent: name });

export const setTargetPower = (targetWatts: number): TrainerIntentEffect =>
  Object.freeze({ kind: "trainerIntent", intent: "set-target-power", targetWatts });

export interface SampleValues {
  readonly powerWatts?: number | undefined;
  readonly cadenceRpm?: number | undefined;
  readonly heartRateBpm?: number | undefined;
  readonly receiptMonotonicMs?: number | undefined;
}

const METRIC_FIELDS = ["powerWatts", "cadenceRpm", "heartRateBpm"] as const;
const JOURNAL_SAMPLE_FIELDS = [...METRIC_FIELDS, "receiptMonotonicMs"] as const;

function copyDefined(
  into: Record<string, unknown>,
  values: SampleValues,
  keys: readonly (keyof SampleValues)[],
): void {
  for (const key of keys) if (values[key] !== undefined) into[key] = values[key];
}

export function journalSample(
  workoutTick: number,
  activeSecondOrdinal: number,
  values: SampleValues,
  targetWatts: number,
  intensityPercent: number,
  ergOn: boolean,
): JournalSampleEffect {
  const effect: Record<string, unknown> = {
    kind: "journalSample",
    workoutTick,
    activeSecondOrdinal,
  };
  copyDefined(effect, values, JOURNAL_SAMPLE_FIELDS);
  effect.targetWatts = targetWatts;
  effect.intensityPercent = intensityPercent;
  effect.ergOn = ergOn;
  return Object.freeze(effect) as unknown as JournalSampleEffect;
}

export function metricsSample(values: SampleValues): MetricsSampleEffect {
  const effect: Record<string, unknown> = { kind: "metricsSample" };
  copyDefined(effect, values, METRIC_FIELDS);
  return Object.freeze(effect) as unknown as MetricsSampleEffect;
}
