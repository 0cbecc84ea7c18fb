import {
  expandTargetPercents,
  ftpZoneIndex,
  plannedIntensityFactor,
  plannedKilojoules,
  plannedTss,
  type RideContent,
} from "@corvanta/domain";
import { profileBuckets } from "../../theme/index";

/** Watts the planned load is computed with when the rider has no FTP. */
export const DETAIL_FALLBACK_FTP_WATTS = 100;
/** Buckets of the detail's profile. */
export const DETAIL_PROFILE_BUCKETS = 72;

/** Planned figures of a workout detail, at 100 % intensity. */
export interface DetailFigures {
  readonly totalSeconds: number;
  readonly peakPercent: number;
  readonly averagePercent: number;
  readonly intensityFactor: number | null;
  readonly tss: number | null;
  readonly kilojoules: number;
  /** Seconds in zones 1 to 7. */
  readonly zoneSeconds: readonly number[];
  readonly profile: readonly number[];
}

/** The detail's figures with the rider's FTP, or 100 W without one; the end tick's percent is left out. */
export function detailFigures(content: RideContent, ftpWatts: number | null): DetailFigures {
  const basis = { ftpWatts: ftpWatts ?? DETAIL_FALLBACK_FTP_WATTS, intensityPercent: 100 };
  const percents = expandTargetPercents(content);
  const total = percents.length - 1;
  const zoneSeconds = [0, 0, 0, 0, 0, 0, 0];
  let sum = 0;
  let peak = 0;
  percents.forEach((percent, tick) => {
    peak = Math.max(peak, percent);
    if (tick === total) return;
    sum += percent;
    zoneSeconds[ftpZoneIndex(percent)]! += 1;
  });
  return {
    totalSeconds: total,
    peakPercent: peak,
    averagePercent: total > 0 ? sum / total : 0,
    intensityFactor: plannedIntensityFactor(content, basis),
    tss: plannedTss(content, basis),
    kilojoules: plannedKilojoules(content, basis),
    zoneSeconds,
    profile: profileBuckets(percents, DETAIL_PROFILE_BUCKETS),
  };
}
