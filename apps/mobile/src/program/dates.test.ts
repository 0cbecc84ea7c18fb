import { describe, expect, it } from "vitest";
import { dateKey, daysBetween, plus, validDay, weekday } from "./dates";
import { weeklyProgress } from "./report";
import { rideAt } from "./testing";

describe("day keys in a zone with daylight-saving changes", () => {
  it.each([
    ["2025-03-30", 1, "2025-03-31"],
    ["2025-03-30", -1, "2025-03-29"],
    ["2025-03-30", 400, "2026-05-04"],
    ["2025-03-30", -400, "2024-02-24"],
    ["2025-10-26", 1, "2025-10-27"],
    ["2025-10-26", -1, "2025-10-25"],
    ["2025-10-26", 400, "2026-11-30"],
    ["2025-10-26", -400, "2024-09-21"],
    ["2025-03-29", 1, "2025-03-30"],
    ["2025-10-25", 1, "2025-10-26"],
  ])("plus(%s, %i) is %s", (day, n, expected) => {
    expect(plus(day, n)).toBe(expected);
  });

  it.each([
    ["2025-03-30T23:30:00Z", "2025-03-31"],
    ["2025-03-29T23:30:00Z", "2025-03-30"],
    ["2025-03-30T21:30:00Z", "2025-03-30"],
    ["2025-10-25T22:30:00Z", "2025-10-26"],
    ["2025-10-26T22:30:00Z", "2025-10-26"],
    ["2025-10-26T23:30:00Z", "2025-10-27"],
  ])("the local day of %s is %s", (instant, day) => {
    expect(dateKey(new Date(instant))).toBe(day);
  });

  it("pads a year below 1000 to four digits", () => {
    const early = new Date(2000, 0, 1, 12);
    early.setFullYear(987);
    expect(dateKey(early)).toBe("0987-01-01");
  });

  it.each([
    ["2025-03-30", 6],
    ["2025-03-31", 0],
    ["2025-10-26", 6],
    ["2025-10-27", 0],
    ["2025-10-29", 2],
  ])("weekday of %s is %i", (day, expected) => {
    expect(weekday(day)).toBe(expected);
  });

  it("counts whole days across both changes", () => {
    expect(daysBetween("2025-03-29", "2025-03-31")).toBe(2);
    expect(daysBetween("2025-10-25", "2025-10-27")).toBe(2);
    expect(daysBetween("2025-01-01", "2026-01-01")).toBe(365);
    expect(daysBetween("2025-03-31", "2025-03-30")).toBe(-1);
  });

  it.each([
    ["2025-03-30", true],
    ["2024-02-29", true],
    ["2000-01-01", true],
    ["2099-12-31", true],
    ["2025-02-29", false],
    ["2025-02-30", false],
    ["2025-04-31", false],
    ["2025-13-01", false],
    ["2025-00-10", false],
    ["1999-12-31", false],
    ["2100-01-01", false],
    ["2025-3-30", false],
    ["2025-03-3", false],
    [" 2025-03-30", false],
    ["2025-03-30\n", false],
    ["2025-03-30T00:00", false],
    ["", false],
  ])("validDay(%j) is %s", (text, expected) => {
    expect(validDay(text)).toBe(expected);
  });
});

describe("weeklyProgress", () => {
  // Monday 00:30 and Sunday 23:30 local of the weeks holding 30 March and 26 October 2025.
  const weeks = [
    {
      name: "week ending 30 March",
      monday: "2025-03-23T23:30:00Z",
      sunday: "2025-03-30T21:30:00Z",
      nextMonday: "2025-03-30T22:30:00Z",
      previousSunday: "2025-03-23T22:30:00Z",
    },
    {
      name: "week ending 26 October",
      monday: "2025-10-19T22:30:00Z",
      sunday: "2025-10-26T22:30:00Z",
      nextMonday: "2025-10-26T23:30:00Z",
      previousSunday: "2025-10-19T21:30:00Z",
    },
  ];

  it.each(weeks)("counts the first and last half hour of the $name in that week", (week) => {
    const rides = [
      rideAt(week.previousSunday, 50),
      rideAt(week.monday, 30),
      rideAt(week.sunday, 40),
      rideAt(week.nextMonday, 20),
    ];
    const lateSunday = new Date(Date.parse(week.sunday) + 15 * 60_000);
    expect(weeklyProgress(rides, 100, lateSunday)).toEqual({
      count: 2,
      seconds: 70 * 60,
      streak: 0,
      percent: 70,
    });
    const nextMonday = new Date(Date.parse(week.nextMonday) + 60 * 60_000);
    expect(weeklyProgress(rides, 20, nextMonday)).toMatchObject({
      count: 1,
      seconds: 1200,
      streak: 3,
    });
  });

  it("ignores rides that start after now", () => {
    const rides = [rideAt("2025-03-26T10:00:00Z", 60), rideAt("2025-03-26T18:00:00Z", 60)];
    expect(weeklyProgress(rides, 300, new Date("2025-03-26T12:00:00Z"))).toMatchObject({
      count: 1,
      seconds: 3600,
    });
  });

  it.each([
    {
      name: "a current week short of the goal keeps the previous run",
      minutes: [60, 60, 30],
      streak: 2,
      percent: 50,
    },
    { name: "a reached current week adds one", minutes: [60, 60, 60], streak: 3, percent: 100 },
    { name: "a gap ends the run", minutes: [60, 0, 60], streak: 1, percent: 100 },
    { name: "nothing reached", minutes: [0, 0, 0], streak: 0, percent: 0 },
  ])("$name", ({ minutes, streak, percent }) => {
    // Wednesdays of three consecutive weeks, the last one current.
    const days = ["2025-10-08T10:00:00Z", "2025-10-15T10:00:00Z", "2025-10-22T10:00:00Z"];
    const rides = days.flatMap((at, i) => (minutes[i] === 0 ? [] : [rideAt(at, minutes[i])]));
    expect(weeklyProgress(rides, 60, new Date("2025-10-22T20:00:00Z"))).toMatchObject({
      streak,
      percent,
    });
  });

  it("takes a goal of 0 minutes as one minute and caps the percent at 100", () => {
    const rides = [rideAt("2025-10-22T10:00:00Z", 1)];
    expect(weeklyProgress(rides, 0, new Date("2025-10-22T20:00:00Z"))).toMatchObject({
      percent: 100,
      streak: 1,
    });
    expect(
      weeklyProgress([rideAt("2025-10-22T10:00:00Z", 0.5)], 0, new Date("2025-10-22T20:00:00Z"))
        .percent,
    ).toBe(50);
  });
});
