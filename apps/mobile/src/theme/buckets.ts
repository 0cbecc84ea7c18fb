import { expandTargetPercents, type RideContent } from "@corvanta/domain";

const orZero = (value: number | undefined) =>
  value !== undefined && Number.isFinite(value) ? value : 0;

/** Consecutive runs of ceil(length / n) values become their maximum; missing values count as 0. */
export function downsampleMax(values: readonly number[], n: number): number[] {
  if (n <= 0) return [];
  if (values.length <= n) return [...values];
  const step = Math.ceil(values.length / n);
  const buckets: number[] = [];
  for (let start = 0; start < values.length; start += step) {
    let max = orZero(values[start]);
    for (let at = start + 1; at < Math.min(start + step, values.length); at += 1) {
      max = Math.max(max, orZero(values[at]));
    }
    buckets.push(max);
  }
  return buckets;
}

/** Buckets of per-second target percents; the last value (the end tick) is left out. */
export function profileBuckets(percents: readonly number[], n: number): number[] {
  return downsampleMax(percents.slice(0, -1), n);
}

/** `profileBuckets` of a workout's expanded per-second target percents. */
export function plannedProfileBuckets(content: RideContent, n: number): number[] {
  return profileBuckets(expandTargetPercents(content), n);
}

function timelineStep(totalSeconds: number, n: number): number {
  return Math.max(1, Math.ceil(totalSeconds / n));
}

/** A ridden trace over the whole workout's buckets: buckets not reached yet are null. */
export function bucketTimelineTrace(
  trace: readonly (number | null)[],
  totalSeconds: number,
  n: number,
): (number | null)[] {
  if (n <= 0) return [];
  const step = timelineStep(totalSeconds, n);
  const end = Math.min(trace.length, Math.max(0, totalSeconds));
  const buckets: (number | null)[] = [];
  for (let start = 0; start < end && buckets.length < n; start += step) {
    let max: number | null = null;
    for (let at = start; at < Math.min(start + step, end); at += 1) {
      const value = trace[at];
      if (value !== null && value !== undefined && Number.isFinite(value)) {
        max = max === null ? value : Math.max(max, value);
      }
    }
    buckets.push(max);
  }
  while (buckets.length < n) buckets.push(null);
  return buckets;
}

/** The bucket index of the elapsed time, always in 0..n-1 (0 when n or the times are unusable). */
export function timelineCursorBucket(
  elapsedSeconds: number,
  totalSeconds: number,
  n: number,
): number {
  if (n <= 0 || !Number.isFinite(elapsedSeconds)) return 0;
  const bucket = Math.floor(elapsedSeconds / timelineStep(totalSeconds, n));
  return Number.isNaN(bucket) ? 0 : Math.min(n - 1, Math.max(0, bucket));
}
