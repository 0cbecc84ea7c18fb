import type { RideMetricsSnapshot } from "@corvanta/domain";
import { reviewedMetrics, type ReviewStats, type ReviewSummary } from "../../finalizer/index";
import type { LocalRide } from "../../rider/schemas";

/** The metric the analysis chart shows. */
export type ChartMetric = "watts" | "rpm" | "bpm";

/** Height of the analysis chart's plot. */
export const CHART_HEIGHT = 98;
/** Dimmed opacity of a watts bucket with missing seconds. */
export const DIMMED_BAR = 0.45;

/** One chart bar. */
export interface ChartBar {
  readonly height: number;
  readonly targetHeight: number | null;
  readonly dimmed: boolean;
  readonly highlighted: boolean;
}

/** The analysis chart of a ride's 10-second buckets. */
export interface ChartBars {
  readonly barWidth: number;
  readonly scale: number;
  readonly bars: readonly ChartBar[];
}

const valueOf = (bucket: ReviewStats, metric: ChartMetric) => bucket[metric];

/**
 * One bar per bucket, 3 to 14 px wide, on a scale of the metric's largest value (and of the targets for
 * watts), at least 1; each bar at least 1 of 98 high; `highlight` marks buckets overlapping [start, end).
 */
export function chartBars(
  trace: readonly ReviewStats[],
  metric: ChartMetric,
  chartWidth: number,
  highlight: { readonly start: number; readonly end: number } | null,
): ChartBars {
  const count = Math.max(1, trace.length);
  const barWidth = Math.min(14, Math.max(3, chartWidth / count));
  let scale = 1;
  for (const bucket of trace) {
    scale = Math.max(scale, valueOf(bucket, metric) ?? 0);
    if (metric === "watts") scale = Math.max(scale, bucket.target ?? 0);
  }
  const heightOf = (value: number) => Math.max(1, (value / scale) * CHART_HEIGHT);
  const bars = trace.map((bucket) => {
    const value = valueOf(bucket, metric);
    return {
      height: value === null ? 0 : heightOf(value),
      targetHeight: metric === "watts" && bucket.target !== null ? heightOf(bucket.target) : null,
      dimmed: metric === "watts" && bucket.valid < bucket.duration,
      highlighted:
        highlight !== null &&
        bucket.start < highlight.end &&
        bucket.start + bucket.duration > highlight.start,
    };
  });
  return { barWidth, scale, bars };
}

/** The interval the selected effort ends in after its start, else the first. */
export function initialInterval(
  intervals: readonly ReviewStats[],
  effort: { readonly start: number; readonly seconds: number } | null,
): number {
  if (effort === null) return 0;
  const end = effort.start + effort.seconds;
  const found = intervals.findIndex(
    (i) => end > i.start && end <= i.start + i.duration && end > effort.start,
  );
  return Math.max(0, found);
}

/** Whole percent of a part, or null without a whole. */
export const percentOf = (part: number, whole: number): number | null =>
  whole > 0 ? Math.round((100 * part) / whole) : null;

/** A ride's figures after its review: power figures that counted unrecorded seconds are recomputed or dropped. */
export function reviewedRide(ride: LocalRide, summary: ReviewSummary | null): LocalRide {
  const metrics: RideMetricsSnapshot = {
    activeSeconds: ride.activeSeconds,
    averagePowerWatts: ride.averagePowerWatts,
    normalizedPowerWatts: ride.normalizedPowerWatts,
    maxPowerWatts: ride.maxPowerWatts,
    kilojoules: ride.kilojoules,
    averageCadenceRpm: ride.averageCadenceRpm,
    maxCadenceRpm: ride.maxCadenceRpm,
    averageHeartRateBpm: ride.averageHeartRateBpm,
    maxHeartRateBpm: ride.maxHeartRateBpm,
    completionRatio: () => ride.completionRatio,
    intensityFactor: () => ride.intensityFactor,
    tss: () => ride.tss,
    timeInZoneSeconds: () => null,
    bestRollingAverageWatts: () => null,
    bestRollingAverageWattsWithin: () => null,
  };
  const reviewed = reviewedMetrics(metrics, summary);
  if (reviewed === metrics) return ride;
  return {
    ...ride,
    averagePowerWatts: reviewed.averagePowerWatts,
    normalizedPowerWatts: reviewed.normalizedPowerWatts,
    intensityFactor: reviewed.intensityFactor(ride.ftpWatts),
    tss: reviewed.tss(ride.ftpWatts),
  };
}
