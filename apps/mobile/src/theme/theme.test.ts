import type { RideContent } from "@corvanta/domain";
import { describe, expect, it } from "vitest";
import { getStrings } from "../strings/index";
import {
  ABSENT_FIGURE,
  RIDE_ZONE_PALETTE,
  ZONE_PALETTE,
  bucketTimelineTrace,
  classifyLayoutWidth,
  dateLocaleTag,
  downsampleMax,
  formatClock,
  formatDuration,
  formatRideStart,
  formatTarget,
  libraryColumns,
  metricValue,
  plannedProfileBuckets,
  profileBuckets,
  splitPanes,
  timelineCursorBucket,
  zoneColor,
  zoneLabel,
} from "./index";

const NBSP = "\u00A0";

describe("formatters", () => {
  it.each<[string, string, string]>([
    ["duration 0", formatDuration(0), "0:00"],
    ["duration 3725", formatDuration(3725), "62:05"],
    ["duration negative", formatDuration(-5), "0:00"],
    ["duration fraction", formatDuration(59.9), "0:59"],
    ["duration NaN", formatDuration(Number.NaN), ABSENT_FIGURE],
    ["clock 3600", formatClock(3600), "1:00:00"],
    ["clock 59.9", formatClock(59.9), "0:59"],
    ["clock 3599", formatClock(3599), "59:59"],
    ["clock 36061", formatClock(36061), "10:01:01"],
    ["clock infinite", formatClock(Number.POSITIVE_INFINITY), ABSENT_FIGURE],
    ["metric null", metricValue(null), ABSENT_FIGURE],
    ["metric NaN", metricValue(Number.NaN, 1), ABSENT_FIGURE],
    ["metric rounded", metricValue(212.46), "212"],
    ["metric decimals", metricValue(0.8, 2), "0.80"],
    ["target percent only", formatTarget(null, 87.6), `88${NBSP}%FTP`],
    ["target with watts", formatTarget(219.5, 87.6), `220${NBSP}W · 88${NBSP}%FTP`],
    ["target NaN watts", formatTarget(Number.NaN, 50), `50${NBSP}%FTP`],
    ["tag es", dateLocaleTag("es-MX"), "es-MX"],
    ["tag en", dateLocaleTag("en"), "en-US"],
    ["tag other", dateLocaleTag("fr"), "en-US"],
    ["zone label", zoneLabel(getStrings("es-MX"), 2), "Z2 Resistencia"],
    ["zone label en", zoneLabel(getStrings("en"), 7), "Z7 Neuromuscular"],
    ["zone label 0", zoneLabel(getStrings("en"), 0), ""],
    ["zone label 8", zoneLabel(getStrings("en"), 8), ""],
  ])("%s", (_name, actual, expected) => {
    expect(actual).toBe(expected);
  });

  it("formats ride starts in the locale's date tag and the given zone", () => {
    const instant = Date.UTC(2026, 2, 14, 18, 5);
    const en = formatRideStart(instant, "en", "America/Mexico_City");
    expect(en).toBe(
      new Intl.DateTimeFormat("en-US", {
        dateStyle: "medium",
        timeStyle: "short",
        timeZone: "America/Mexico_City",
      }).format(instant),
    );
    expect(en).toContain("12:05");
    expect(formatRideStart(instant, "es-MX", "UTC")).toContain("6:05");
    expect(formatRideStart(instant, "en", "Not/AZone")).toBe(formatRideStart(instant, "en"));
    expect(formatRideStart(Number.NaN, "en")).toBe(ABSENT_FIGURE);
    expect(formatRideStart(1e20, "en")).toBe(ABSENT_FIGURE);
    expect(formatRideStart(-8.64e15 - 1, "es-MX", "UTC")).toBe(ABSENT_FIGURE);
    expect(formatRideStart(8.64e15, "en", "UTC")).toContain("275760");
  });
});

describe("layout classifiers", () => {
  it.each<[number, string]>([
    [600, "wide"],
    [599.9, "compact"],
    [0, "compact"],
    [1920, "wide"],
  ])("classifyLayoutWidth %s", (width, expected) => {
    expect(classifyLayoutWidth(width)).toBe(expected);
  });

  it.each([Number.NaN, -1, Number.POSITIVE_INFINITY])("refuses width %s", (width) => {
    expect(() => classifyLayoutWidth(width)).toThrow(
      "Layout width must be a finite non-negative number.",
    );
  });

  it.each<[number, number, number, boolean]>([
    [1200, 800, 1, true],
    [680, 679, 1.35, true],
    [679, 600, 1, false],
    [800, 800, 1, false],
    [1200, 800, 1.36, false],
  ])("splitPanes %s x %s at %s", (width, height, scale, expected) => {
    expect(splitPanes(width, height, scale)).toBe(expected);
  });

  it.each<[number, number, number]>([
    [567, 1, 2],
    [568, 1, 3],
    [498, 1, 2],
    [327, 1, 1],
    [328, 1, 2],
    [568, 1.2, 2],
    [593, 1.2, 3],
    [0, 0.5, 1],
  ])("libraryColumns %s at %s", (width, scale, expected) => {
    expect(libraryColumns(width, scale)).toBe(expected);
  });
});

describe("bucketing", () => {
  it.each<[string, number[], number, number[]]>([
    ["no buckets", [1, 2, 3], 0, []],
    ["short list unchanged", [1, 5, 2], 3, [1, 5, 2]],
    ["runs of ceil(length / n)", [1, 5, 2, 8, 3, 4, 9], 3, [5, 8, 9]],
    ["result shorter than n", [1, 2, 3, 4, 5], 4, [2, 4, 5]],
    ["missing values count as 0", [Number.NaN, -2, 3, Number.NaN], 2, [0, 3]],
  ])("downsampleMax %s", (_name, values, n, expected) => {
    expect(downsampleMax(values, n)).toEqual(expected);
  });

  it("leaves the end tick out of profile buckets", () => {
    expect(profileBuckets([50, 60, 200], 5)).toEqual([50, 60]);
    const content: RideContent = {
      workoutVersionId: "01900000-0000-7000-8000-0000000000c1",
      contentSchemaVersion: 1,
      segments: [
        { startTick: 0, durationSeconds: 4, startFtpPercent: 50, endFtpPercent: 80 },
        { startTick: 4, durationSeconds: 2, startFtpPercent: 120, endFtpPercent: 120 },
      ],
      contentHash: "",
    };
    expect(plannedProfileBuckets(content, 10)).toHaveLength(6);
    expect(plannedProfileBuckets(content, 3)).toEqual([57.5, 72.5, 120]);
  });

  it.each<[string, (number | null)[], number, number, (number | null)[]]>([
    ["full trace in runs of 3", [1, 2, 3, 4, 5, 6, 7, 8, 9, 10], 10, 4, [3, 6, 9, 10]],
    ["half-ridden trace", [5, 7], 10, 4, [7, null, null, null]],
    ["nulls only give null", [null, null, null, 4], 6, 2, [null, 4]],
    ["entries past the total are ignored", [1, 1, 1, 1, 99], 4, 2, [1, 1]],
    ["no buckets", [1], 10, 0, []],
    ["more buckets than seconds", [3, 4], 2, 4, [3, 4, null, null]],
    [
      "one bucket of 200,000 entries",
      Array.from({ length: 200_000 }, (_, at) => (at === 123_456 ? 900 : at % 300)),
      200_000,
      1,
      [900],
    ],
  ])("bucketTimelineTrace %s", (_name, trace, total, n, expected) => {
    expect(bucketTimelineTrace(trace, total, n)).toEqual(expected);
  });

  it.each<[number, number, number, number]>([
    [0, 10, 4, 0],
    [5, 10, 4, 1],
    [9, 10, 4, 3],
    [10, 10, 4, 3],
    [500, 10, 4, 3],
    [-3, 10, 4, 0],
    [5, Number.NaN, 4, 0],
    [Number.NaN, 10, 4, 0],
  ])("timelineCursorBucket %s of %s into %s", (elapsed, total, n, expected) => {
    expect(timelineCursorBucket(elapsed, total, n)).toBe(expected);
  });
});

describe("zone palettes", () => {
  it("are frozen lists of seven colours", () => {
    expect(ZONE_PALETTE).toHaveLength(7);
    expect(RIDE_ZONE_PALETTE).toHaveLength(7);
    expect(Object.isFrozen(ZONE_PALETTE) && Object.isFrozen(RIDE_ZONE_PALETTE)).toBe(true);
    expect(zoneColor(1)).toBe("#8ea3b7");
    expect(zoneColor(7, RIDE_ZONE_PALETTE)).toBe("#D4BCFF");
    expect(zoneColor(9)).toBe("#9b5de5");
  });
});
