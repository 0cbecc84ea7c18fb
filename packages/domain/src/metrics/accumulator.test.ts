import { describe, expect, it } from "vitest";
import { createRideMetricsAccumulator, type ActiveSecondValues } from "./accumulator";

const fed = (values: readonly ActiveSecondValues[]) => {
  const acc = createRideMetricsAccumulator();
  for (const v of values) acc.addActiveSecond(v);
  return acc.snapshot();
};

describe("ride metrics", () => {
  it("one hour at FTP gives NP 250, IF 1, TSS 100", () => {
    const snap = fed(Array.from({ length: 3600 }, () => ({ powerWatts: 250 })));
    expect(snap.normalizedPowerWatts).toBe(250);
    expect(snap.intensityFactor(250)).toBe(1);
    expect(snap.tss(250)).toBe(100);
    expect(snap.kilojoules).toBeCloseTo(900, 9);
    expect(snap.timeInZoneSeconds(250)).toEqual([0, 0, 0, 3600, 0, 0, 0]);
    expect(snap.completionRatio(7200)).toBe(0.5);
  });

  it("counts seconds without power as 0 W and knows when there is no power", () => {
    const snap = fed([
      { cadenceRpm: 80 },
      { powerWatts: 300, cadenceRpm: 100, heartRateBpm: 140 },
      {},
    ]);
    expect(snap).toMatchObject({
      activeSeconds: 3,
      averagePowerWatts: 100,
      maxPowerWatts: 300,
      normalizedPowerWatts: null,
      averageCadenceRpm: 90,
      maxCadenceRpm: 100,
      averageHeartRateBpm: 140,
      maxHeartRateBpm: 140,
    });
    const none = fed(Array.from({ length: 40 }, () => ({ cadenceRpm: 90 })));
    expect(none).toMatchObject({
      averagePowerWatts: null,
      maxPowerWatts: null,
      normalizedPowerWatts: null,
      kilojoules: 0,
    });
    expect(none.tss(250)).toBeNull();
    expect(fed([]).completionRatio(0)).toBe(0);
    expect(fed([]).averagePowerWatts).toBeNull();
  });

  it("does not change an earlier snapshot", () => {
    const acc = createRideMetricsAccumulator();
    acc.addActiveSecond({ powerWatts: 100 });
    const before = acc.snapshot();
    acc.addActiveSecond({ powerWatts: 500 });
    expect(before.bestRollingAverageWatts(1)).toBe(100);
    expect(acc.snapshot().bestRollingAverageWatts(1)).toBe(500);
  });

  const ramp = fed(Array.from({ length: 10 }, (_, i) => ({ powerWatts: i * 10 })));
  it.each<[number, number, number, number | null]>([
    [3, 0, 10, 80],
    [3, 0, 5, 30],
    [10, 0, 10, 45],
    [11, 0, 10, null],
    [3, 2, 4, null],
    [0, 0, 10, null],
    [1.5, 0, 10, null],
    [3, 0, 11, null],
    [3, -1, 5, null],
  ])("best %s-second mean within [%s, %s) is %s", (w, from, to, best) => {
    expect(ramp.bestRollingAverageWattsWithin(w, from, to)).toBe(best);
  });
});
