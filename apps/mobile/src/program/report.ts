import { windows } from "../finalizer/review";
import type { ProgramRide } from "./calendar";
import { dateKey, plus, ridden, weekOf, type DayKey } from "./dates";
import type { Reviews } from "./plan";
import type { OutsideActivity } from "./schema";

/** The best effort of one window in a period, with its ride. */
export interface PeriodRecord<R extends ProgramRide = ProgramRide> {
  readonly seconds: number;
  readonly watts: number;
  readonly start: number;
  readonly ride: R;
}

/** Training of the days up to and including today. */
export interface PeriodReport<R extends ProgramRide = ProgramRide> {
  readonly records: readonly PeriodRecord<R>[];
  readonly list: readonly R[];
  readonly minutes: number;
  readonly count: number;
  readonly tss: number | null;
  readonly loadCount: number;
  readonly days: number;
}

/** Rides and outdoor activities of `days` days ending today: totals, load and best efforts. */
export function report<R extends ProgramRide>(
  rides: readonly R[],
  outside: readonly OutsideActivity[],
  reviews: Reviews,
  today: DayKey,
  days: number,
): PeriodReport<R> {
  const first = plus(today, 1 - days);
  const inPeriod = (day: DayKey) => day >= first && day <= today;
  const list = rides.filter((ride) => inPeriod(ridden(ride)));
  const activities = outside.filter((activity) => inPeriod(activity.day));

  const records: PeriodRecord<R>[] = [];
  for (const seconds of windows) {
    let record: PeriodRecord<R> | null = null;
    for (const ride of list) {
      for (const effort of reviews.get(ride.rideId)?.summary?.best ?? []) {
        if (effort.seconds === seconds && (record === null || effort.watts > record.watts)) {
          record = { seconds, watts: effort.watts, start: effort.start, ride };
        }
      }
    }
    if (record !== null) records.push(record);
  }

  const loaded = list.filter((ride) => {
    const summary = reviews.get(ride.rideId)?.summary ?? null;
    return ride.tss !== null && (summary?.valid ?? ride.activeSeconds) === ride.activeSeconds;
  });
  const activeSeconds = list.reduce((sum, ride) => sum + ride.activeSeconds, 0);
  const outsideMinutes = activities.reduce((sum, activity) => sum + activity.minutes, 0);
  return {
    records,
    list,
    minutes: Math.round(activeSeconds / 60) + outsideMinutes,
    count: list.length + activities.length,
    tss:
      loaded.length === 0
        ? null
        : Math.round(loaded.reduce((sum, ride) => sum + (ride.tss ?? 0), 0)),
    loadCount: loaded.length,
    days: new Set([...list.map(ridden), ...activities.map((activity) => activity.day)]).size,
  };
}

/** This week's rides against the weekly goal. */
export interface WeeklyProgress {
  readonly count: number;
  readonly seconds: number;
  readonly streak: number;
  readonly percent: number;
}

/** The current week's count, seconds and percent of the goal, and the run of weeks that reached it. */
export function weeklyProgress(
  rides: readonly ProgramRide[],
  goalMinutes: number,
  now: Date,
): WeeklyProgress {
  const nowMs = now.getTime();
  const perWeek = new Map<DayKey, number>();
  const current = weekOf(dateKey(now));
  let count = 0;
  for (const ride of rides) {
    if (Date.parse(ride.startedAt) > nowMs) continue;
    const week = weekOf(ridden(ride));
    perWeek.set(week, (perWeek.get(week) ?? 0) + ride.activeSeconds);
    if (week === current) count += 1;
  }
  const goal = 60 * Math.max(1, goalMinutes);
  const reached = (week: DayKey) => (perWeek.get(week) ?? 0) >= goal;
  const seconds = perWeek.get(current) ?? 0;
  let streak = reached(current) ? 1 : 0;
  for (let week = plus(current, -7); reached(week); week = plus(week, -7)) streak += 1;
  return { count, seconds, streak, percent: Math.min(100, Math.floor((100 * seconds) / goal)) };
}
