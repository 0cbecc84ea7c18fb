import { describe, expect, it } from "vitest";
import { addOutdoor, done, schedule } from "./calendar";
import { report } from "./report";
import type { CalendarEntry, OutsideActivity } from "./schema";
import { review, rideAt, versionNumber } from "./testing";

const V1 = versionNumber(1);
const V2 = versionNumber(2);
const entry = (day: string, version = V1, source: CalendarEntry["source"] = "manual") => ({
  day,
  version,
  source,
});
const activity = (day: string, minutes: number, source = "Manual"): OutsideActivity => ({
  day,
  minutes,
  source,
});

describe("schedule", () => {
  const calendar = [
    entry("2025-03-24"),
    entry("2025-03-26", V2, "plan"),
    entry("2025-03-28", "", "rest"),
  ];
  it.each([
    {
      name: "a booking on a free day goes in day order",
      next: entry("2025-03-25", V2),
      from: null,
      days: ["2025-03-24", "2025-03-25", "2025-03-26", "2025-03-28"],
    },
    {
      name: "a booking replaces the entry of its day",
      next: entry("2025-03-26", V1),
      from: null,
      days: ["2025-03-24", "2025-03-26", "2025-03-28"],
    },
    {
      name: "a move drops the day moved from",
      next: entry("2025-03-30", V1),
      from: "2025-03-24",
      days: ["2025-03-26", "2025-03-28", "2025-03-30"],
    },
    {
      name: "a move onto a booked day drops both",
      next: entry("2025-03-28", V1),
      from: "2025-03-24",
      days: ["2025-03-26", "2025-03-28"],
    },
  ])("$name", ({ next, from, days }) => {
    const result = schedule(calendar, next, from);
    expect(result.map((e) => e.day)).toEqual(days);
    expect(result).toContainEqual(next);
  });
});

describe("done", () => {
  const rides = [rideAt("2025-03-29T23:30:00Z", 60, { workoutVersionId: V1 })]; // 30 March, local
  it.each([
    [entry("2025-03-30", V1), true],
    [entry("2025-03-29", V1), false],
    [entry("2025-03-30", V2), false],
    [entry("2025-03-30", "", "rest"), false],
  ])("%j is done: %s", (e, expected) => {
    expect(done(e, rides)).toBe(expected);
  });
});

describe("addOutdoor", () => {
  const existing = [activity("2025-03-24", 60)];
  const rides = [rideAt("2025-03-26T17:00:00Z", 45)];
  it.each([
    {
      name: "61 minutes beside a logged 60 is a duplicate",
      add: [activity("2025-03-24", 61)],
      added: 0,
    },
    {
      name: "59 minutes beside a logged 60 is a duplicate",
      add: [activity("2025-03-24", 59)],
      added: 0,
    },
    { name: "62 minutes beside a logged 60 is new", add: [activity("2025-03-24", 62)], added: 1 },
    { name: "within a minute of a ride that day", add: [activity("2025-03-26", 46)], added: 0 },
    { name: "a ride of another day does not count", add: [activity("2025-03-27", 45)], added: 1 },
    {
      name: "new activities are checked against each other",
      add: [activity("2025-03-25", 30), activity("2025-03-25", 31), activity("2025-03-25", 90)],
      added: 2,
    },
  ])("$name", ({ add, added }) => {
    expect(addOutdoor(existing, add, rides)).toHaveLength(existing.length + added);
  });

  it("sorts by day descending and keeps the source label", () => {
    const result = addOutdoor(
      existing,
      [activity("2025-03-20", 30, "Strava"), activity("2025-03-27", 30)],
      [],
    );
    expect(result).toEqual([
      activity("2025-03-27", 30),
      activity("2025-03-24", 60),
      activity("2025-03-20", 30, "Strava"),
    ]);
  });

  it.each([
    ["a day that does not exist", activity("2025-02-30", 30)],
    ["no minutes", activity("2025-03-25", 0)],
    ["more than a day", activity("2025-03-25", 1441)],
    ["fractional minutes", activity("2025-03-25", 30.5)],
    ["not a number", activity("2025-03-25", Number.NaN)],
    ["an empty day", activity("", 30)],
  ])("refuses %s and merges nothing", (_name, bad) => {
    expect(() => addOutdoor(existing, [activity("2025-03-25", 30), bad], [])).toThrow(
      "Invalid activity",
    );
  });

  it("accepts the bounds 1 and 1,440 minutes", () => {
    expect(
      addOutdoor([], [activity("2025-03-25", 1), activity("2025-03-26", 1440)], []),
    ).toHaveLength(2);
  });
});

describe("report", () => {
  const TODAY = "2025-03-30";
  const first = rideAt("2025-03-24T08:00:00Z", 60, { tss: 40.4 }); // in a 7-day period
  const second = rideAt("2025-03-29T23:30:00Z", 30, { tss: 20.3 }); // 30 March, local
  const partial = rideAt("2025-03-28T08:00:00Z", 40, { tss: 30 }); // valid seconds differ
  const noTss = rideAt("2025-03-27T08:00:00Z", 20, { tss: null });
  const before = rideAt("2025-03-23T21:30:00Z", 50, { tss: 99 }); // 23 March, local
  const rides = [first, second, partial, noTss, before];
  const best = (seconds: number, watts: number, start = 0) => ({ seconds, watts, start });
  const reviews = new Map([
    [first.rideId, review(5, { best: [best(5, 800, 10), best(60, 400, 20)], valid: 3600 })],
    [second.rideId, review(7, { best: [best(5, 900, 30), best(300, 310, 40)], valid: 1800 })],
    [partial.rideId, review(null, { best: [best(60, 420, 50)], valid: 2300 })],
    [before.rideId, review(null, { best: [best(5, 1200, 0)], valid: 3000 })],
  ]);
  const outside = [
    activity("2025-03-29", 90),
    activity("2025-03-23", 45),
    activity("2025-03-31", 30),
  ];

  it("sums the period by local day, with load only from rides whose data is whole", () => {
    const result = report(rides, outside, reviews, TODAY, 7);
    expect(result.list).toEqual([first, second, partial, noTss]);
    expect(result).toMatchObject({
      minutes: 150 + 90,
      count: 5,
      tss: 61,
      loadCount: 2,
      days: 5,
    });
    expect(result.records).toEqual([
      { seconds: 5, watts: 900, start: 30, ride: second },
      { seconds: 60, watts: 420, start: 50, ride: partial },
      { seconds: 300, watts: 310, start: 40, ride: second },
    ]);
  });

  it("counts a ride without a review as whole and gives null load without any", () => {
    expect(report([noTss], [], new Map(), TODAY, 7).tss).toBeNull();
    expect(report([first], [], new Map(), TODAY, 7)).toMatchObject({
      tss: 40,
      loadCount: 1,
      records: [],
    });
  });

  it("reaches back days - 1 days", () => {
    expect(report(rides, outside, reviews, TODAY, 8)).toMatchObject({ count: 7, days: 6 });
    expect(report(rides, outside, reviews, TODAY, 1)).toMatchObject({ count: 1, minutes: 30 });
  });
});
