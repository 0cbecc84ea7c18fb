import { describe, expect, it } from "vitest";
import { plus } from "./dates";
import { planDays, propose } from "./plan";
import { initial, type CalendarEntry, type TrainingProgram } from "./schema";
import { candidate, review, rideAt, versionNumber } from "./testing";

const TODAY = "2025-03-24"; // a Monday
const everyDay = [60, 60, 60, 60, 60, 60, 60];
const program = (fields: Partial<TrainingProgram>): TrainingProgram => ({
  ...initial,
  availability: everyDay,
  ...fields,
});
const noReviews = new Map();

describe("planDays", () => {
  it.each([
    ["start", "", 28],
    ["endurance", "", 42],
    ["vo2", "", 42],
    ["ftp", "", 56],
    ["climb", "", 56],
    ["fondo", "", 84],
    ["race", "", 0],
    ["maintain", "", 28],
    ["race", "2025-04-07", 14],
    ["start", "2025-03-31", 7],
    ["start", "2025-10-27", 217],
    ["fondo", "2027-03-24", 365],
    ["fondo", TODAY, 0],
    ["fondo", "2025-03-20", 0],
    ["fondo", "2025-02-30", 0],
  ] as const)("goal %s with event %j covers %i days", (goal, event, days) => {
    expect(planDays({ goal, event }, TODAY)).toBe(days);
  });
});

describe("propose", () => {
  const steady = candidate(1, 60, 0.62);
  const easy = candidate(2, 48, 0.56);
  const tooLongWhenEasy = candidate(3, 50, 0.56);

  it("proposes nothing for a race without an event", () => {
    const result = propose(program({ goal: "race" }), [steady], [], noReviews, TODAY);
    expect(result).toEqual({ draft: [], missing: [], hard: false, missed: 0, calendar: [] });
  });

  it("makes every day of the fourth week easy: 0.56 and 80 % of the time", () => {
    const result = propose(
      program({ goal: "start" }),
      [tooLongWhenEasy, steady, easy],
      [],
      noReviews,
      TODAY,
    );
    expect(result.draft).toHaveLength(28);
    const versions = result.draft.map((entry) => entry.version);
    expect(versions.slice(0, 21)).toEqual(Array(21).fill(steady.versionId));
    expect(versions.slice(21)).toEqual(Array(7).fill(easy.versionId));
    expect(result.draft[21]?.day).toBe(plus(TODAY, 21));
    expect(result.missing).toEqual([]);
  });

  it("targets 0.63 on the day after a drafted workout of IF 0.85", () => {
    const hardOne = candidate(4, 60, 0.85);
    const recovery = candidate(5, 60, 0.63);
    const result = propose(program({ goal: "ftp" }), [recovery, hardOne], [], noReviews, TODAY);
    expect(result.draft.slice(0, 4).map((entry) => entry.version)).toEqual([
      hardOne.versionId,
      recovery.versionId,
      hardOne.versionId,
      recovery.versionId,
    ]);
  });

  it("replaces future unridden plan entries and keeps past, manual, rest and busy days", () => {
    const pastPlan: CalendarEntry = {
      day: plus(TODAY, -9),
      version: versionNumber(9),
      source: "plan",
    };
    const futurePlan: CalendarEntry = {
      day: plus(TODAY, 1),
      version: versionNumber(9),
      source: "plan",
    };
    const manual: CalendarEntry = {
      day: plus(TODAY, 3),
      version: versionNumber(8),
      source: "manual",
    };
    const rest: CalendarEntry = { day: plus(TODAY, 4), version: "", source: "rest" };
    const outdoor = { day: plus(TODAY, 5), minutes: 30, source: "Manual" };
    const rides = [rideAt("2025-03-26T17:00:00Z")]; // Wednesday, day 2
    const result = propose(
      program({
        goal: "maintain",
        calendar: [pastPlan, futurePlan, manual, rest],
        outside: [outdoor],
      }),
      [steady],
      rides,
      noReviews,
      TODAY,
    );
    const drafted = new Set(result.draft.map((entry) => entry.day));
    for (const day of [manual.day, rest.day, outdoor.day, plus(TODAY, 2)]) {
      expect(drafted.has(day)).toBe(false);
    }
    expect(drafted.has(futurePlan.day)).toBe(true);
    expect(result.calendar).toContainEqual(pastPlan);
    expect(result.calendar).toContainEqual(manual);
    expect(result.calendar).toContainEqual(rest);
    expect(result.calendar.filter((entry) => entry.day === futurePlan.day)).toEqual([
      { day: futurePlan.day, version: steady.versionId, source: "plan" },
    ]);
    const days = result.calendar.map((entry) => entry.day);
    expect(days).toEqual([...days].sort());
  });

  it("keeps a future plan entry that is already done", () => {
    const ridden: CalendarEntry = { day: TODAY, version: versionNumber(7), source: "plan" };
    const rides = [rideAt("2025-03-24T06:00:00Z", 60, { workoutVersionId: versionNumber(7) })];
    const result = propose(program({ calendar: [ridden] }), [steady], rides, noReviews, TODAY);
    expect(result.calendar[0]).toEqual(ridden);
    expect(result.draft[0]?.day).toBe(plus(TODAY, 1));
  });

  it.each([
    {
      name: "a missed plan entry of the last week",
      calendar: [{ day: plus(TODAY, -7), version: versionNumber(9), source: "plan" as const }],
      rides: [],
      reviews: [],
      hard: false,
      missed: 1,
    },
    {
      name: "two rides of RPE 8 or more within 14 days",
      calendar: [],
      rides: [rideAt("2025-03-10T10:00:00Z"), rideAt("2025-03-20T10:00:00Z")],
      reviews: [8, 9],
      hard: true,
      missed: 0,
    },
  ])("lightens the first week after $name", ({ calendar, rides, reviews, hard, missed }) => {
    const reviewMap = new Map(rides.map((ride, i) => [ride.rideId, review(reviews[i] ?? null)]));
    const result = propose(program({ calendar }), [steady, easy], rides, reviewMap, TODAY);
    expect({ hard: result.hard, missed: result.missed }).toEqual({ hard, missed });
    expect(result.draft.slice(0, 7).every((entry) => entry.version === easy.versionId)).toBe(true);
    expect(result.draft[7]?.version).toBe(steady.versionId);
  });

  it.each([
    {
      name: "a plan entry done that day, one eight days ago",
      calendar: [
        { day: plus(TODAY, -3), version: versionNumber(9), source: "plan" as const },
        { day: plus(TODAY, -8), version: versionNumber(9), source: "plan" as const },
      ],
      rides: [rideAt("2025-03-21T10:00:00Z", 60, { workoutVersionId: versionNumber(9) })],
      reviews: [8],
    },
    {
      name: "one hard ride within 14 days and one fifteen days ago",
      calendar: [],
      rides: [rideAt("2025-03-09T10:00:00Z"), rideAt("2025-03-20T10:00:00Z")],
      reviews: [10, 8],
    },
  ])("does not lighten for $name", ({ calendar, rides, reviews }) => {
    const reviewMap = new Map(rides.map((ride, i) => [ride.rideId, review(reviews[i] ?? null)]));
    const result = propose(program({ calendar }), [steady, easy], rides, reviewMap, TODAY);
    expect({ hard: result.hard, missed: result.missed }).toEqual({ hard: false, missed: 0 });
    expect(result.draft[0]?.version).toBe(steady.versionId);
  });

  it("makes the day after a long outdoor ride and the last four days before an event easy", () => {
    const result = propose(
      program({
        event: plus(TODAY, 14),
        outside: [{ day: plus(TODAY, 2), minutes: 60, source: "Strava" }],
      }),
      [steady, easy],
      [],
      noReviews,
      TODAY,
    );
    const easyDays = result.draft.filter((e) => e.version === easy.versionId).map((e) => e.day);
    expect(easyDays).toEqual([plus(TODAY, 3), ...[10, 11, 12, 13].map((r) => plus(TODAY, r))]);
  });

  it("lists days without a fitting workout as missing and skips days without availability", () => {
    const result = propose(
      program({ goal: "start", availability: [20, 0, 60, 0, 0, 0, 0] }),
      [steady],
      [],
      noReviews,
      TODAY,
    );
    // Mondays have 20 minutes; the easy fourth week leaves 48 of the Wednesday's 60.
    expect(result.missing).toEqual([0, 7, 14, 21, 23].map((r) => plus(TODAY, r)));
    expect(result.draft.map((e) => e.day)).toEqual([2, 9, 16].map((r) => plus(TODAY, r)));
  });

  it("keeps the candidates' order on equal scores and avoids repeating the last draft", () => {
    const first = candidate(11, 60, 0.6);
    const twin = candidate(12, 60, 0.6);
    const result = propose(program({ goal: "start" }), [first, twin], [], noReviews, TODAY);
    expect(result.draft.slice(0, 3).map((e) => e.version)).toEqual([
      first.versionId,
      twin.versionId,
      first.versionId,
    ]);
  });
});
