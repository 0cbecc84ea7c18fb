import { describe, expect, it } from "vitest";
import { contentOf } from "../testing/content";
import {
  plannedAverageFtpPercent,
  plannedDurationSeconds,
  plannedIntensityFactor,
  plannedKilojoules,
  plannedNormalizedPowerWatts,
  plannedPeakFtpPercent,
  plannedTimeInZoneSeconds,
  plannedTss,
  zoneFocus,
} from "./planned";
import { workoutSteps } from "./steps";
import { expandTargetPercents, ftpPercentAt, targetWattsAt, wattsForFtpPercent } from "./targets";
import { ftpZoneIndex, immutableZoneSeconds } from "./zones";

describe("targets", () => {
  it.each<[number, number, number, number]>([
    [75, 250, 100, 188],
    [50, 250, 90, 113],
    [0, 250, 100, 0],
    [100, 333, 105, 350],
    [64.6, 250, 100, 162],
    [128.2, 250, 100, 321],
    [258.4, 125, 50, 162],
    [129.2, 250, 150, 485],
  ])("%s%% of %s W at %s%% is %s W", (percent, ftp, intensity, watts) => {
    expect(wattsForFtpPercent(percent, ftp, intensity)).toBe(watts);
  });

  it("rounds every two-decimal percent to 300 % as exact integer arithmetic does, halves up", () => {
    const wrong: string[] = [];
    for (const ftp of [125, 200, 250, 300, 333])
      for (const intensity of [50, 100, 150])
        for (let hundredths = 0; hundredths <= 30_000; hundredths += 1) {
          const product = BigInt(hundredths) * BigInt(ftp) * BigInt(intensity);
          const exact = Number((product + 500_000n) / 1_000_000n);
          if (wattsForFtpPercent(hundredths / 100, ftp, intensity) !== exact)
            wrong.push(`${hundredths / 100}% of ${ftp} W at ${intensity}%`);
        }
    expect(wrong).toEqual([]);
  });

  it("sends the exact target of a decimal percent", () => {
    const c = contentOf([[60, 64.6]]);
    expect(targetWattsAt(c, 10, { ftpWatts: 250, intensityPercent: 100 })).toBe(162);
  });

  const ramp = contentOf([
    [60, 50],
    [100, 100, 200],
  ]);
  it.each<[number, number]>([
    [-5, 50],
    [0, 50],
    [59.5, 50],
    [60, 100],
    [110, 150],
    [159, 199],
    [160, 200],
    [500, 200],
  ])("percent at tick %s is %s", (tick, percent) => {
    expect(ftpPercentAt(ramp, tick)).toBe(percent);
  });

  it("expands one value per tick including the final one", () => {
    const c = contentOf([[60, 50, 110]]);
    const percents = expandTargetPercents(c);
    expect(percents).toHaveLength(61);
    expect(percents[30]).toBe(80);
    expect(percents[60]).toBe(110);
    expect(targetWattsAt(c, 30, { ftpWatts: 200, intensityPercent: 50 })).toBe(80);
  });
});

describe("workoutSteps", () => {
  const durations = (rows: number[]) => workoutSteps(contentOf(rows.map((d, i) => [d, 50 + i])));

  it("folds a short middle segment into the next step", () => {
    expect(durations([300, 2, 600])).toEqual([
      { index: 1, startTick: 0, durationSeconds: 300, startFtpPercent: 50, endFtpPercent: 50 },
      { index: 2, startTick: 300, durationSeconds: 602, startFtpPercent: 52, endFtpPercent: 52 },
    ]);
  });

  it("joins a short last segment to the one before", () => {
    expect(durations([300, 1])).toEqual([
      { index: 1, startTick: 0, durationSeconds: 301, startFtpPercent: 50, endFtpPercent: 50 },
    ]);
  });

  it("folds a run of short segments and keeps a 3-second one", () => {
    expect(
      durations([60, 1, 2, 1, 3, 60, 2]).map((s) => [
        s.startTick,
        s.durationSeconds,
        s.startFtpPercent,
      ]),
    ).toEqual([
      [0, 60, 50],
      [60, 7, 54],
      [67, 62, 55],
    ]);
  });

  it("is memoised per content value", () => {
    const c = contentOf([[60, 50]]);
    expect(workoutSteps(c)).toBe(workoutSteps(c));
    expect(Object.isFrozen(workoutSteps(c))).toBe(true);
  });
});

describe("planned metrics", () => {
  const at = { ftpWatts: 250, intensityPercent: 100 };

  it("one hour at FTP gives IF 1 and TSS 100", () => {
    const c = contentOf([[3600, 100]]);
    expect(plannedDurationSeconds(c)).toBe(3600);
    expect(plannedNormalizedPowerWatts(c, at)).toBeCloseTo(250, 9);
    expect(plannedIntensityFactor(c, at)).toBeCloseTo(1, 9);
    expect(plannedTss(c, at)).toBeCloseTo(100, 9);
    expect(plannedKilojoules(c, at)).toBe(900);
  });

  it("averages ramps and finds the peak", () => {
    const c = contentOf([
      [100, 50, 100],
      [100, 100],
    ]);
    expect(plannedAverageFtpPercent(c)).toBe(87.5);
    expect(plannedPeakFtpPercent(c)).toBe(100);
    expect(plannedKilojoules(c, { ftpWatts: 200, intensityPercent: 50 })).toBe(17.5);
  });

  it("weighs surges in normalised power and needs 30 seconds", () => {
    const c = contentOf([
      [30, 0],
      [30, 200],
    ]);
    const np = plannedNormalizedPowerWatts(c, { ftpWatts: 100, intensityPercent: 100 });
    expect(np).toBeGreaterThan(100);
    const rollingFourths = Array.from({ length: 31 }, (_, k) => ((k * 200) / 30) ** 4);
    expect(np).toBeCloseTo((rollingFourths.reduce((a, b) => a + b) / 31) ** 0.25, 9);
  });

  it("counts time in zones at the given intensity", () => {
    const c = contentOf([
      [60, 54],
      [60, 55],
      [60, 151],
    ]);
    expect(plannedTimeInZoneSeconds(c, { intensityPercent: 100 })).toEqual([
      60, 60, 0, 0, 0, 0, 60,
    ]);
    expect(plannedTimeInZoneSeconds(c, { intensityPercent: 50 })).toEqual([120, 0, 60, 0, 0, 0, 0]);
  });

  it.each<[string, [number, number][], number]>([
    ["mostly easy", [[1000, 50]], 1],
    [
      "easy with a little zone 7",
      [
        [900, 50],
        [60, 200],
      ],
      7,
    ],
    [
      "easy with a little zone 5 and 6 prefers 6",
      [
        [800, 50],
        [50, 110],
        [50, 130],
      ],
      6,
    ],
    [
      "a tie goes to the higher zone",
      [
        [100, 80],
        [100, 100],
      ],
      4,
    ],
    [
      "mostly tempo",
      [
        [300, 85],
        [100, 100],
      ],
      3,
    ],
  ])("zone focus of %s", (_, rows, zone) => {
    expect(zoneFocus(contentOf(rows))).toBe(zone);
  });
});

describe("zones", () => {
  it.each<[number, number]>([
    [54.9, 0],
    [55, 1],
    [75, 1],
    [75.1, 2],
    [90, 2],
    [105, 3],
    [120, 4],
    [150, 5],
    [150.1, 6],
  ])("%s%% is zone index %s", (percent, index) => {
    expect(ftpZoneIndex(percent)).toBe(index);
  });

  it("fills missing zone entries with 0", () => {
    const z = immutableZoneSeconds([1, 2]);
    expect(z).toEqual([1, 2, 0, 0, 0, 0, 0]);
    expect(Object.isFrozen(z)).toBe(true);
  });
});
