import {
  arrayOf,
  ftpZoneIndex,
  integer,
  isPlainRecord,
  issue,
  nonNegativeInteger,
  nullableOf,
  number,
  objectOf,
  refined,
  rideIdParser,
  string,
  type ContentSegment,
  type JournalSampleEffect,
  type Parsed,
  type RideContent,
  type RideMetricsSnapshot,
} from "@corvanta/domain";
import type { JournalEntry } from "../journal";
import type { Partition } from "../rider/partition";
import { localRidesParser } from "../rider/schemas";
import { withoutOverwrittenSamples } from "./replay";

export const windows = Object.freeze([
  5, 15, 30, 60, 120, 180, 300, 600, 900, 1200, 1800, 2700, 3600,
]);
const BREAK_GAP_MS = 1500;
const DRIFT_MIN_SAMPLES = 1200;
const NOTE_MAX = 1000;

const statsParser = objectOf({
  start: nonNegativeInteger,
  duration: nonNegativeInteger,
  active: nonNegativeInteger,
  valid: nonNegativeInteger,
  matched: nonNegativeInteger,
  target: nullableOf(number),
  watts: nullableOf(number),
  rpm: nullableOf(number),
  bpm: nullableOf(number),
});
const bestParser = objectOf({ seconds: nonNegativeInteger, start: integer, watts: number });
const changeParser = objectOf({
  tick: nonNegativeInteger,
  intensity: number,
  target: number,
  erg: refined(nonNegativeInteger, (value, path) =>
    value <= 1 ? [] : [issue(path, "range", "expected 0 or 1")],
  ),
});
const summaryParser = objectOf({
  intervals: arrayOf(statsParser),
  trace: arrayOf(statsParser),
  best: arrayOf(bestParser),
  changes: arrayOf(changeParser),
  zones: arrayOf(nonNegativeInteger),
  drift: nullableOf(number),
  valid: nonNegativeInteger,
  matched: nonNegativeInteger,
});
export const reviewParser = objectOf({
  summary: nullableOf(summaryParser),
  rpe: nullableOf(number),
  note: string,
});

export type ReviewStats = Parsed<typeof statsParser>;
export type BestEffort = Parsed<typeof bestParser>;
export type ReviewSummary = Parsed<typeof summaryParser>;
export type RideReview = Parsed<typeof reviewParser>;

export const blank: RideReview = Object.freeze({ summary: null, rpe: null, note: "" });
export const reviewKey = (rideId: string) => `review-${rideId}`;

export interface ReviewSample {
  readonly tick: number;
  readonly power: number | undefined;
  readonly cadence: number | undefined;
  readonly heartRate: number | undefined;
  readonly target: number;
  readonly intensity: number;
  readonly erg: boolean;
}

const onTarget = (s: ReviewSample) =>
  s.power !== undefined && Math.abs(s.power - s.target) <= 0.05 * s.target;

function averageOf(values: readonly (number | undefined)[]): number | null {
  let sum = 0;
  let count = 0;
  for (const value of values) {
    if (value === undefined) continue;
    sum += value;
    count += 1;
  }
  return count === 0 ? null : Math.round(sum / count);
}

function statsOf(start: number, duration: number, samples: readonly ReviewSample[]): ReviewStats {
  return {
    start,
    duration,
    active: samples.length,
    valid: samples.filter((s) => s.power !== undefined).length,
    matched: samples.filter(onTarget).length,
    target: averageOf(samples.map((s) => s.target)),
    watts: averageOf(samples.map((s) => s.power)),
    rpm: averageOf(samples.map((s) => s.cadence)),
    bpm: averageOf(samples.map((s) => s.heartRate)),
  };
}

/** Consumes samples in order into consecutive tick ranges. */
function consume(
  samples: readonly ReviewSample[],
  ranges: readonly (readonly [number, number])[],
): ReviewStats[] {
  let at = 0;
  return ranges.map(([start, duration]) => {
    const taken: ReviewSample[] = [];
    while (at < samples.length && samples[at]!.tick < start + duration) taken.push(samples[at++]!);
    return statsOf(start, duration, taken);
  });
}

/** Best average power per window over unbroken runs of consecutive ticks with power. */
export function bestEfforts(
  samples: readonly ReviewSample[],
  breaks: ReadonlySet<number>,
): BestEffort[] {
  const out: BestEffort[] = [];
  for (const window of windows) {
    let best: { sum: number; tick: number } | null = null;
    let run: number[] = [];
    let sum = 0;
    samples.forEach((sample, index) => {
      const previous = samples[index - 1];
      if (
        sample.power === undefined ||
        breaks.has(index) ||
        (previous !== undefined && sample.tick !== previous.tick + 1)
      ) {
        run = [];
        sum = 0;
      }
      if (sample.power === undefined) return;
      run.push(sample.power);
      sum += sample.power;
      if (run.length > window) sum -= run[run.length - 1 - window]!;
      if (run.length >= window && (best === null || sum > best.sum))
        best = { sum, tick: sample.tick };
    });
    const found = best as { sum: number; tick: number } | null;
    if (found !== null) {
      out.push({
        seconds: window,
        start: found.tick + 1 - window,
        watts: Math.round((found.sum / window) * 10) / 10,
      });
    }
  }
  return out;
}

function driftOf(samples: readonly ReviewSample[]): number | null {
  if (samples.length < DRIFT_MIN_SAMPLES) return null;
  const half = Math.floor(samples.length / 2);
  const ratio = (part: readonly ReviewSample[]): number | null => {
    const usable = part.filter(
      (s) => s.power !== undefined && s.heartRate !== undefined && s.heartRate > 0,
    );
    if (usable.length < 0.9 * part.length) return null;
    const power = usable.reduce((sum, s) => sum + s.power!, 0);
    const heart = usable.reduce((sum, s) => sum + s.heartRate!, 0);
    return power / heart;
  };
  const first = ratio(samples.slice(0, half));
  const second = ratio(samples.slice(half));
  if (first === null || second === null || first === 0) return null;
  return Math.round(1000 * (1 - second / first)) / 10;
}

export function summarize(
  content: RideContent,
  ftpWatts: number,
  entries: readonly JournalEntry[],
): ReviewSummary {
  const samples: ReviewSample[] = [];
  const breaks = new Set<number>();
  let pendingBreak = false;
  let lastWall: number | null = null;
  for (const entry of withoutOverwrittenSamples(entries)) {
    const effect = entry.effect;
    if (effect.kind === "journalEvent") {
      if (effect.event === "paused" || effect.event === "jumped") pendingBreak = true;
      continue;
    }
    const sample = effect as JournalSampleEffect;
    if (pendingBreak || (lastWall !== null && entry.wallMs - lastWall > BREAK_GAP_MS))
      breaks.add(samples.length);
    pendingBreak = false;
    lastWall = entry.wallMs;
    samples.push({
      tick: sample.workoutTick,
      power: sample.powerWatts,
      cadence: sample.cadenceRpm,
      heartRate: sample.heartRateBpm,
      target: sample.targetWatts,
      intensity: sample.intensityPercent,
      erg: sample.ergOn,
    });
  }
  const changes = samples.flatMap((s, i) => {
    const p = samples[i - 1];
    const changed =
      p === undefined || p.intensity !== s.intensity || p.erg !== s.erg || s.tick !== p.tick + 1;
    return changed
      ? [{ tick: s.tick, intensity: s.intensity, target: s.target, erg: s.erg ? 1 : 0 }]
      : [];
  });
  const zones = [0, 0, 0, 0, 0, 0, 0];
  for (const s of samples) {
    if (s.power === undefined) continue;
    const zone = ftpZoneIndex((100 * s.power) / ftpWatts);
    zones[zone] = (zones[zone] ?? 0) + 1;
  }
  const intervals = consume(
    samples,
    content.segments.map(
      (segment: ContentSegment) => [segment.startTick, segment.durationSeconds] as const,
    ),
  );
  const end = samples.length === 0 ? 0 : samples[samples.length - 1]!.tick + 1;
  const buckets: (readonly [number, number])[] = [];
  for (let start = 0; start < end; start += 10) buckets.push([start, Math.min(10, end - start)]);
  return {
    intervals,
    trace: consume(samples, buckets),
    best: bestEfforts(samples, breaks),
    changes,
    zones,
    drift: driftOf(samples),
    valid: samples.filter((s) => s.power !== undefined).length,
    matched: samples.filter(onTarget).length,
  };
}

export async function readReview(partition: Partition, rideId: string): Promise<RideReview> {
  if (!rideIdParser(rideId, "$").ok) throw new Error("Read failed");
  const found = await partition.documents.read(reviewKey(rideId), reviewParser);
  if (!found.ok) throw new Error("Read failed");
  return found.value ?? blank;
}

const validRpe = (rpe: unknown) =>
  rpe === null || (typeof rpe === "number" && Number.isInteger(rpe) && rpe >= 1 && rpe <= 10);

export async function saveReview(
  partition: Partition,
  rideId: string,
  patch: Partial<RideReview>,
): Promise<boolean> {
  if (!rideIdParser(rideId, "$").ok || !isPlainRecord(patch)) return false;
  return partition.documents.transaction(async (ops) => {
    const rides = await ops.read("rides", localRidesParser);
    if (!rides.ok || !(rides.value ?? []).some((ride) => ride.rideId === rideId)) return false;
    const stored = await ops.read(reviewKey(rideId), reviewParser);
    if (!stored.ok) return false;
    const merged = { ...blank, ...(stored.value ?? {}), ...patch };
    if (typeof merged.note !== "string" || merged.note.length > NOTE_MAX || !validRpe(merged.rpe))
      return false;
    if (!reviewParser(merged, "$").ok) return false;
    const written = await ops.write(reviewKey(rideId), merged, {
      bypassReserve: Object.hasOwn(patch, "summary"),
    });
    return written.ok;
  });
}

export function reviewedMetrics(
  metrics: RideMetricsSnapshot,
  summary: ReviewSummary | null,
): RideMetricsSnapshot {
  if (summary === null || summary.valid === metrics.activeSeconds) return metrics;
  const average =
    summary.valid === 0 || metrics.averagePowerWatts === null
      ? null
      : (metrics.averagePowerWatts * metrics.activeSeconds) / summary.valid;
  return Object.freeze({
    ...metrics,
    averagePowerWatts: average,
    normalizedPowerWatts: null,
    intensityFactor: () => null,
    tss: () => null,
  });
}
