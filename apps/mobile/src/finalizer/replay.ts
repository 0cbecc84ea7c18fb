import {
  createRideMetricsAccumulator,
  type JournalSampleEffect,
  type RideMetricsSnapshot,
} from "@corvanta/domain";
import type { FitResult, FitWriter } from "@corvanta/fit";
import type { JournalEntry } from "../journal";

/** Drops samples that a later backward jump replaced; every event stays. */
export function withoutOverwrittenSamples(entries: readonly JournalEntry[]): JournalEntry[] {
  const kept: JournalEntry[] = [];
  let limit = Infinity;
  for (let i = entries.length - 1; i >= 0; i -= 1) {
    const entry = entries[i]!;
    const effect = entry.effect;
    if (effect.kind === "journalSample") {
      if (effect.activeSecondOrdinal >= limit) continue;
      limit = effect.activeSecondOrdinal;
    } else if (effect.event === "jumped") {
      limit = Math.min(limit, (effect as { activeSeconds: number }).activeSeconds);
    }
    kept.push(entry);
  }
  return kept.reverse();
}

/** Seconds since the ride's start for each entry, strictly increasing over samples. */
export function elapsedOrdinalsFor(
  entries: readonly JournalEntry[],
  startedAtWallMs: number,
): number[] {
  let lastSample = -1;
  entries.forEach((entry, index) => {
    if (entry.effect.kind === "journalSample") lastSample = index;
  });
  const ordinals: number[] = [];
  let previousSample = 0;
  let current = 0;
  entries.forEach((entry, index) => {
    const w = Math.floor((entry.wallMs - startedAtWallMs) / 1000);
    if (entry.effect.kind === "journalSample") {
      previousSample = Math.max(previousSample + 1, w);
      current = previousSample;
      ordinals.push(previousSample);
    } else if (index < lastSample) {
      ordinals.push(previousSample);
    } else {
      current = Math.max(current, w);
      ordinals.push(current);
    }
  });
  return ordinals;
}

// The largest value each FIT record field holds; a reading beyond it goes into the file as absent,
// so that one sensor glitch cannot make the whole ride unwritable.
const FIT_RECORD_MAXIMA = [
  ["powerWatts", 65534],
  ["cadenceRpm", 254],
  ["heartRateBpm", 254],
] as const;

function rounded(sample: JournalSampleEffect): JournalSampleEffect {
  const out: Record<string, unknown> = { ...sample };
  for (const [key, max] of FIT_RECORD_MAXIMA) {
    const value = sample[key];
    if (value === undefined) continue;
    const whole = Math.round(value);
    if (whole >= 0 && whole <= max) out[key] = whole;
    else delete out[key];
  }
  return out as unknown as JournalSampleEffect;
}

/** Appends the surviving entries; stops at the writer's first refusal. */
export function replayIntoFitWriter(
  writer: FitWriter,
  entries: readonly JournalEntry[],
  startedAtWallMs: number,
): FitResult<null> {
  const surviving = withoutOverwrittenSamples(entries);
  const ordinals = elapsedOrdinalsFor(surviving, startedAtWallMs);
  for (let i = 0; i < surviving.length; i += 1) {
    const effect = surviving[i]!.effect;
    const appended =
      effect.kind === "journalSample"
        ? writer.appendSample(rounded(effect), ordinals[i])
        : writer.appendEvent(effect, ordinals[i]);
    if (!appended.ok) return appended;
  }
  return { ok: true, value: null };
}

export function replayMetrics(entries: readonly JournalEntry[]): RideMetricsSnapshot {
  const accumulator = createRideMetricsAccumulator();
  for (const entry of withoutOverwrittenSamples(entries)) {
    const effect = entry.effect;
    if (effect.kind !== "journalSample") continue;
    accumulator.addActiveSecond({
      ...(effect.powerWatts !== undefined ? { powerWatts: effect.powerWatts } : {}),
      ...(effect.cadenceRpm !== undefined ? { cadenceRpm: effect.cadenceRpm } : {}),
      ...(effect.heartRateBpm !== undefined ? { heartRateBpm: effect.heartRateBpm } : {}),
    });
  }
  return accumulator.snapshot();
}
