import { ftpZoneIndex, totalWorkoutSeconds, type RideContent } from "@corvanta/domain";
import {
  bucketTimelineTrace,
  plannedProfileBuckets,
  timelineCursorBucket,
} from "../../theme/index";

/** Buckets the ride profile strip draws. */
export const PROFILE_STRIP_BUCKETS = 120;

/** The strip's planned bars for a workout; computed once per content. */
export interface PlannedStrip {
  readonly total: number;
  readonly planned: readonly number[];
  readonly zones: readonly (number | null)[];
}

/** Planned buckets and their zones (1 to 7, null when unknown). */
export function plannedStrip(content: RideContent): PlannedStrip {
  const planned = plannedProfileBuckets(content, PROFILE_STRIP_BUCKETS);
  return {
    total: totalWorkoutSeconds(content),
    planned,
    zones: planned.map((p) => (Number.isFinite(p) ? ftpZoneIndex(p) + 1 : null)),
  };
}

/** Ridden watts per second as percent of FTP, bucketed over the workout; none before the first sample. */
export function riddenBuckets(
  actualByTick: readonly (number | null)[],
  actualVersion: number,
  ftpWatts: number | null,
  total: number,
): (number | null)[] {
  if (actualVersion <= 0) return [];
  const percents = actualByTick.map((watts) =>
    watts === null || ftpWatts === null || !(ftpWatts > 0) ? null : (watts / ftpWatts) * 100,
  );
  return bucketTimelineTrace(percents, total, PROFILE_STRIP_BUCKETS);
}

/** The cursor's bucket, the scale maximum and the progress fraction. */
export function stripScale(
  strip: PlannedStrip,
  ridden: readonly (number | null)[],
  elapsedSeconds: number,
): { readonly cursor: number; readonly maximum: number; readonly progress: number } {
  let maximum = 100;
  for (const value of strip.planned) maximum = Math.max(maximum, value);
  for (const value of ridden) if (value !== null) maximum = Math.max(maximum, value);
  return {
    cursor: timelineCursorBucket(elapsedSeconds, strip.total, PROFILE_STRIP_BUCKETS),
    maximum,
    progress: strip.total > 0 ? Math.min(1, elapsedSeconds / strip.total) : 0,
  };
}

/** A bar's height: at least 2 px, else its share of the maximum. */
export const barHeight = (value: number, maximum: number, plotHeight: number): number =>
  Math.max(2, (value / maximum) * plotHeight);
