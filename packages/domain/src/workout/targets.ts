import type { RideContent } from "../content/rideContent";

export interface TargetBasis {
  readonly ftpWatts: number;
  readonly intensityPercent: number;
}

/**
 * Whole watts of a percent of FTP at an intensity, halves rounded up. A percent in hundredths (as
 * content holds it) with whole FTP and intensity is computed exactly, so 64.6 % of 250 W is 162 W.
 */
export function wattsForFtpPercent(
  percent: number,
  ftpWatts: number,
  intensityPercent: number,
): number {
  const hundredths = Math.round(percent * 100);
  if (
    Math.abs(percent * 100 - hundredths) < 1e-6 &&
    Number.isInteger(ftpWatts) &&
    Number.isInteger(intensityPercent)
  ) {
    const product = hundredths * ftpWatts * intensityPercent;
    if (Number.isSafeInteger(product)) return Math.floor((product + 500_000) / 1_000_000);
  }
  return Math.floor((percent * ftpWatts * intensityPercent) / 10_000 + 0.5);
}

export function totalDurationSeconds(content: RideContent): number {
  let total = 0;
  for (const segment of content.segments) total += segment.durationSeconds;
  return total;
}

export function ftpPercentAt(content: RideContent, tick: number): number {
  const segments = content.segments;
  const first = segments[0];
  const last = segments[segments.length - 1];
  if (first === undefined || last === undefined) return 0;
  if (tick <= first.startTick) return first.startFtpPercent;
  if (tick >= last.startTick + last.durationSeconds) return last.endFtpPercent;
  let lo = 0;
  let hi = segments.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (segments[mid]!.startTick <= tick) lo = mid;
    else hi = mid - 1;
  }
  const s = segments[lo]!;
  return (
    s.startFtpPercent +
    ((s.endFtpPercent - s.startFtpPercent) * (tick - s.startTick)) / s.durationSeconds
  );
}

export function targetWattsAt(content: RideContent, tick: number, at: TargetBasis): number {
  return wattsForFtpPercent(ftpPercentAt(content, tick), at.ftpWatts, at.intensityPercent);
}

export function expandTargetPercents(content: RideContent): readonly number[] {
  const total = totalDurationSeconds(content);
  return Object.freeze(Array.from({ length: total + 1 }, (_, tick) => ftpPercentAt(content, tick)));
}

export function expandTargetWatts(content: RideContent, at: TargetBasis): readonly number[] {
  const total = totalDurationSeconds(content);
  return Object.freeze(
    Array.from({ length: total + 1 }, (_, tick) => targetWattsAt(content, tick, at)),
  );
}
