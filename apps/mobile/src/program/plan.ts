import { done, type ProgramRide } from "./calendar";
import { daysBetween, plus, ridden, validDay, weekday, type DayKey } from "./dates";
import type { CalendarEntry, Goal, TrainingProgram } from "./schema";

/** What the program functions read of a ride's review. */
export interface ReviewDigest {
  readonly rpe: number | null;
  readonly summary: {
    readonly best: readonly {
      readonly seconds: number;
      readonly watts: number;
      readonly start: number;
    }[];
    readonly valid: number;
  } | null;
}

/** Reviews by ride id; a ride without one has no review to read. */
export type Reviews = ReadonlyMap<string, ReviewDigest>;

/** A workout a proposal may draft. */
export interface PlanCandidate {
  readonly versionId: string;
  readonly preview: { readonly durationSeconds: number; readonly plannedIntensityFactor: number };
}

const GOAL_DAYS = {
  start: 28,
  endurance: 42,
  vo2: 42,
  ftp: 56,
  climb: 56,
  fondo: 84,
  race: 0,
  maintain: 28,
} as const satisfies { [G in Goal]: number };

const GOAL_INTENSITY = {
  start: 0.6,
  endurance: 0.68,
  vo2: 0.95,
  ftp: 0.88,
  climb: 0.84,
  fondo: 0.72,
  race: 0.9,
  maintain: 0.74,
} as const satisfies { [G in Goal]: number };

const EASY_INTENSITY = 0.56;
const RECOVERY_INTENSITY = 0.63;
const HARD_INTENSITY = 0.8;
const HARD_RPE = 8;

/** Days a proposal covers from today: up to a valid event (at most 365), else the goal's length. */
export function planDays(program: Pick<TrainingProgram, "event" | "goal">, today: DayKey): number {
  if (program.event !== "") {
    return validDay(program.event) && program.event > today
      ? Math.min(365, daysBetween(today, program.event))
      : 0;
  }
  return GOAL_DAYS[program.goal];
}

/** A drafted plan and what shaped it. */
export interface Proposal {
  readonly draft: readonly CalendarEntry[];
  readonly missing: readonly DayKey[];
  readonly hard: boolean;
  readonly missed: number;
  readonly calendar: readonly CalendarEntry[];
}

type PlanInputs = Pick<TrainingProgram, "calendar" | "outside" | "availability" | "goal" | "event">;

/** Replaces the future, unridden plan entries with a draft fitted to availability, goal and recent load. */
export function propose(
  program: PlanInputs,
  candidates: readonly PlanCandidate[],
  rides: readonly ProgramRide[],
  reviews: Reviews,
  today: DayKey,
): Proposal {
  const kept = program.calendar.filter(
    (entry) => entry.day < today || entry.source !== "plan" || done(entry, rides),
  );
  const busy = new Set<DayKey>([
    ...kept.map((entry) => entry.day),
    ...rides.map(ridden),
    ...program.outside.map((activity) => activity.day),
  ]);
  const weekBefore = plus(today, -7);
  const missed = program.calendar.filter(
    (entry) =>
      entry.source === "plan" &&
      entry.day >= weekBefore &&
      entry.day < today &&
      !done(entry, rides),
  ).length;
  const twoWeeksBefore = plus(today, -14);
  const hard =
    rides.filter(
      (ride) => ridden(ride) >= twoWeeksBefore && (reviews.get(ride.rideId)?.rpe ?? 0) >= HARD_RPE,
    ).length >= 2;
  const longOutside = new Set(
    program.outside.filter((activity) => activity.minutes >= 60).map((activity) => activity.day),
  );

  const horizon = planDays(program, today);
  const draft: CalendarEntry[] = [];
  const missing: DayKey[] = [];
  let lastHard = -2;
  for (let r = 0; r < horizon; r += 1) {
    const day = plus(today, r);
    const minutes = program.availability[weekday(day)] ?? 0;
    if (minutes === 0 || busy.has(day)) continue;
    const easy =
      (r < 7 && (hard || missed > 0)) ||
      Math.floor(r / 7) % 4 === 3 ||
      (program.event !== "" && horizon - r <= 4) ||
      longOutside.has(plus(day, -1));
    const target = easy
      ? EASY_INTENSITY
      : r - lastHard < 2
        ? RECOVERY_INTENSITY
        : GOAL_INTENSITY[program.goal] + Math.min(0.04, (r / horizon) * 0.05);
    const budget = 60 * minutes * (easy ? 0.8 : 1);
    const previous = draft.at(-1)?.version;
    let winner: PlanCandidate | null = null;
    let best = Infinity;
    for (const candidate of candidates) {
      const { durationSeconds, plannedIntensityFactor } = candidate.preview;
      if (durationSeconds > budget || plannedIntensityFactor > target + 0.12) continue;
      const score =
        4 * Math.abs(plannedIntensityFactor - target) +
        (budget - durationSeconds) / budget +
        (candidate.versionId === previous ? 0.2 : 0);
      if (score < best) {
        best = score;
        winner = candidate;
      }
    }
    if (winner === null) {
      missing.push(day);
      continue;
    }
    draft.push({ day, version: winner.versionId, source: "plan" });
    if (winner.preview.plannedIntensityFactor >= HARD_INTENSITY) lastHard = r;
  }
  const calendar = [...kept, ...draft].sort((a, b) => (a.day < b.day ? -1 : a.day > b.day ? 1 : 0));
  return { draft, missing, hard, missed, calendar };
}
