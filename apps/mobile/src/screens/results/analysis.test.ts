// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { ReviewStats, ReviewSummary } from "../../finalizer/index";
import { localRide } from "../testing";
import { chartBars, initialInterval, reviewedRide } from "./analysis";

const stats = (
  start: number,
  watts: number | null,
  change: Partial<ReviewStats> = {},
): ReviewStats => ({
  start,
  duration: 10,
  active: 10,
  valid: 10,
  matched: 10,
  target: 200,
  watts,
  rpm: 90,
  bpm: 140,
  ...change,
});

describe("analysis chart", () => {
  const trace = Array.from({ length: 100 }, (_, i) => stats(i * 10, 150 + i));

  it.each([
    [0, 3],
    [150, 3],
    [600, 6],
    [5000, 14],
  ])("a chart %i wide draws bars %i wide", (width, barWidth) => {
    expect(chartBars(trace, "watts", width, null).barWidth).toBe(barWidth);
  });

  it("scales to the largest value and target, dims watts buckets with gaps and highlights overlap", () => {
    const chart = chartBars(
      [stats(0, 100), stats(10, null, { valid: 0 }), stats(20, 300, { valid: 7, target: 400 })],
      "watts",
      300,
      { start: 15, end: 25 },
    );
    expect(chart.scale).toBe(400);
    expect(chart.bars).toEqual([
      { height: 24.5, targetHeight: 49, dimmed: false, highlighted: false },
      { height: 0, targetHeight: 49, dimmed: true, highlighted: true },
      { height: 73.5, targetHeight: 98, dimmed: true, highlighted: true },
    ]);
  });

  it("never dims cadence and keeps a scale of at least 1", () => {
    const chart = chartBars([stats(0, null, { rpm: 0, valid: 0 })], "rpm", 100, null);
    expect(chart.scale).toBe(1);
    expect(chart.bars[0]).toMatchObject({ height: 1, targetHeight: null, dimmed: false });
  });

  it.each([
    ["no effort", null, 0],
    ["an effort ending in the second interval", { start: 25, seconds: 10 }, 1],
    ["an effort ending at the first interval's end", { start: 5, seconds: 5 }, 0],
    ["an effort past every interval", { start: 100, seconds: 5 }, 0],
  ])("selects the interval for %s", (_, effort, index) => {
    expect(initialInterval([stats(0, 1), stats(10, 1, { duration: 30 })], effort)).toBe(index);
  });
});

describe("reviewed figures", () => {
  const summary = (valid: number): ReviewSummary => ({
    intervals: [],
    trace: [],
    best: [],
    changes: [],
    zones: [],
    drift: null,
    valid,
    matched: 0,
  });

  it("keeps a ride whose every active second had power", () => {
    const ride = localRide();
    expect(reviewedRide(ride, summary(ride.activeSeconds))).toBe(ride);
    expect(reviewedRide(ride, null)).toBe(ride);
  });

  it("averages over the seconds with power and drops the load figures otherwise", () => {
    const ride = localRide({ activeSeconds: 3600, averagePowerWatts: 180 });
    expect(reviewedRide(ride, summary(3240))).toMatchObject({
      averagePowerWatts: 200,
      normalizedPowerWatts: null,
      intensityFactor: null,
      tss: null,
      maxPowerWatts: ride.maxPowerWatts,
    });
  });
});
