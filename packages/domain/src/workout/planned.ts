import type { RideContent } from "../content/rideContent";
import { ftpPercentAt, totalDurationSeconds, type TargetBasis } from "./targets";
import { ftpZoneIndex, immutableZoneSeconds, type ZoneSeconds } from "./zones";

export function plannedDurationSeconds(content: RideContent): number {
  return totalDurationSeconds(content);
}

function percentSeconds(content: RideContent): number {
  let sum = 0;
  for (const s of content.segments)
    sum += ((s.startFtpPercent + s.endFtpPercent) / 2) * s.durationSeconds;
  return sum;
}

export function plannedAverageFtpPercent(content: RideContent): number {
  const duration = totalDurationSeconds(content);
  return duration === 0 ? 0 : percentSeconds(content) / duration;
}

export function plannedPeakFtpPercent(content: RideContent): number {
  let peak = 0;
  for (const s of content.segments) peak = Math.max(peak, s.startFtpPercent, s.endFtpPercent);
  return peak;
}

export function plannedKilojoules(content: RideContent, at: TargetBasis): number {
  return (percentSeconds(content) * ((at.ftpWatts * at.intensityPercent) / 10_000)) / 1000;
}

const NP_WINDOW = 30;

export function plannedNormalizedPowerWatts(content: RideContent, at: TargetBasis): number | null {
  const total = totalDurationSeconds(content);
  if (total < NP_WINDOW) return null;
  const scale = (at.ftpWatts * at.intensityPercent) / 10_000;
  const watts = Array.from({ length: total }, (_, tick) => ftpPercentAt(content, tick) * scale);
  let windowSum = 0;
  let fourthSum = 0;
  for (let tick = 0; tick < total; tick++) {
    windowSum += watts[tick]!;
    if (tick >= NP_WINDOW) windowSum -= watts[tick - NP_WINDOW]!;
    if (tick >= NP_WINDOW - 1) fourthSum += (windowSum / NP_WINDOW) ** 4;
  }
  return (fourthSum / (total - NP_WINDOW + 1)) ** 0.25;
}

export function plannedIntensityFactor(content: RideContent, at: TargetBasis): number | null {
  const np = plannedNormalizedPowerWatts(content, at);
  return np === null ? null : np / at.ftpWatts;
}

export function plannedTss(content: RideContent, at: TargetBasis): number | null {
  const np = plannedNormalizedPowerWatts(content, at);
  if (np === null) return null;
  const duration = totalDurationSeconds(content);
  return ((duration * np * (np / at.ftpWatts)) / (3600 * at.ftpWatts)) * 100;
}

export function plannedTimeInZoneSeconds(
  content: RideContent,
  at: { readonly intensityPercent: number },
): ZoneSeconds {
  const counts = [0, 0, 0, 0, 0, 0, 0];
  const total = totalDurationSeconds(content);
  for (let tick = 0; tick < total; tick++) {
    counts[ftpZoneIndex((ftpPercentAt(content, tick) * at.intensityPercent) / 100)]! += 1;
  }
  return immutableZoneSeconds(counts);
}

/** The zone (1..7) that characterises a workout. */
export function zoneFocus(content: RideContent): number {
  const zones = plannedTimeInZoneSeconds(content, { intensityPercent: 100 });
  const duration = totalDurationSeconds(content);
  const aboveZone1 = zones.slice(1).reduce((a, b) => a + b, 0);
  if (aboveZone1 < 0.25 * duration) {
    for (const index of [6, 5, 4]) if (zones[index]! >= 0.05 * duration) return index + 1;
    return 1;
  }
  let best = 1;
  for (let index = 1; index < 7; index++) if (zones[index]! >= zones[best]!) best = index;
  return best + 1;
}
