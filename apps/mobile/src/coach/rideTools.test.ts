import { describe, expect, it } from "vitest";
import { contentFromRows, type SegmentRow } from "@corvanta/domain";
import type { ReviewStats, ReviewSummary } from "../finalizer/review";
import { reference, shortcut, sustainedDrop } from "./rideTools";

const ID = "0190a000-0000-7000-8000-000000000001";
const content = (rows: readonly SegmentRow[]) => contentFromRows(ID, rows);
const FORTY = content([
  [600, 50, 70],
  [1_200, 88],
  [600, 60, 40],
]);

describe("shortcut", () => {
  it.each([
    [
      "short from the start",
      FORTY,
      0,
      "short",
      { destination: 1_500, skipped: [1, 2], remaining: 900 },
    ],
    [
      "short within the second interval",
      FORTY,
      700,
      "short",
      { destination: 1_500, skipped: [2], remaining: 900 },
    ],
    ["short once past its destination", FORTY, 1_500, "short", null],
    ["cool down", FORTY, 100, "cool", { destination: 1_800, skipped: [1, 2], remaining: 600 }],
    [
      "cool down ending hard",
      content([
        [600, 50],
        [600, 90],
      ]),
      0,
      "cool",
      null,
    ],
    [
      "cool down to the last step, over a short last segment",
      content([
        [600, 50],
        [600, 90],
        [300, 50],
        [2, 40],
      ]),
      0,
      "cool",
      { destination: 1_200, skipped: [1, 2], remaining: 302 },
    ],
  ] as const)("%s", (_, c, elapsed, mode, expected) => {
    expect(shortcut(c, elapsed, mode)).toEqual(expected);
  });

  it("offers nothing for an assessment", () => {
    const assessment = contentFromRows(
      ID,
      [
        [600, 50],
        [1_200, 100],
        [600, 50],
      ],
      {
        protocolVersion: 1,
        scoredIntervalStartTick: 600,
        scoredIntervalEndTick: 1_800,
        rule: "twenty_minute_95",
      } as never,
    );
    expect(shortcut(assessment, 0, "short")).toBeNull();
  });
});

describe("sustainedDrop", () => {
  const drop = Array.from({ length: 20 }, () => -0.1);
  it.each([
    [drop, true],
    [[0.2, ...drop], true],
    [drop.slice(1), false],
    [[...drop.slice(1), null], false],
    [[...drop.slice(1), -0.09], false],
  ])("%j is %s", (trace, expected) => {
    expect(sustainedDrop(trace)).toBe(expected);
  });
});

describe("reference", () => {
  const stats = (start: number, duration: number, valid = duration): ReviewStats => ({
    start,
    duration,
    active: duration,
    valid,
    matched: valid,
    target: 100,
    watts: 100,
    rpm: 90,
    bpm: null,
  });
  const summary: ReviewSummary = {
    intervals: [stats(0, 600), stats(600, 600)],
    trace: [stats(590, 10), stats(600, 10), stats(610, 10, 9), stats(595, 10)],
    best: [],
    changes: [],
    zones: [],
    drift: null,
    valid: 1_200,
    matched: 1_200,
  };
  it.each([
    [0, null],
    [592, summary.trace[0]],
    [600, summary.trace[0]],
    [605, summary.trace[1]],
    [615, null],
    [1_300, null],
  ])("at %s s gives %o", (elapsed, expected) => {
    expect(reference(summary, elapsed)).toEqual(expected ?? null);
  });
});
