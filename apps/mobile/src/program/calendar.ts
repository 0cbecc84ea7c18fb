import { ridden, validDay, type DayKey } from "./dates";
import type { CalendarEntry, OutsideActivity } from "./schema";

/** What the program functions read of a ride. */
export interface ProgramRide {
  readonly rideId: string;
  readonly workoutVersionId: string;
  readonly startedAt: string;
  readonly activeSeconds: number;
  readonly plannedSeconds: number;
  readonly ftpWatts: number;
  readonly tss: number | null;
}

/** Whether some ride started on the entry's day with the entry's version. */
export function done(entry: CalendarEntry, rides: readonly ProgramRide[]): boolean {
  return rides.some(
    (ride) => ride.workoutVersionId === entry.version && ridden(ride) === entry.day,
  );
}

const byDay = (a: { day: DayKey }, b: { day: DayKey }) =>
  a.day < b.day ? -1 : a.day > b.day ? 1 : 0;

/** The calendar without the entries of `fromDay` and of the entry's day, plus the entry, by day ascending. */
export function schedule(
  calendar: readonly CalendarEntry[],
  entry: CalendarEntry,
  fromDay: DayKey | null = null,
): CalendarEntry[] {
  return [...calendar.filter((e) => e.day !== fromDay && e.day !== entry.day), entry].sort(byDay);
}

const validActivity = (activity: OutsideActivity) =>
  validDay(activity.day) &&
  Number.isInteger(activity.minutes) &&
  activity.minutes >= 1 &&
  activity.minutes <= 1440;

/**
 * Merges new outdoor activities, skipping those within a minute of an activity of the same day
 * (existing or added before them) or of a ride started that day; by day descending. Throws
 * "Invalid activity" and merges nothing when any new one has no valid day or whole minutes 1–1,440.
 */
export function addOutdoor(
  outside: readonly OutsideActivity[],
  activities: readonly OutsideActivity[],
  rides: readonly ProgramRide[],
): OutsideActivity[] {
  if (!activities.every(validActivity)) throw new Error("Invalid activity");
  const merged = [...outside];
  for (const activity of activities) {
    const near = (minutes: number) => Math.abs(minutes - activity.minutes) <= 1;
    const duplicate =
      merged.some((a) => a.day === activity.day && near(a.minutes)) ||
      rides.some((r) => ridden(r) === activity.day && near(Math.round(r.activeSeconds / 60)));
    if (!duplicate)
      merged.push({ day: activity.day, minutes: activity.minutes, source: activity.source });
  }
  return merged.sort((a, b) => byDay(b, a));
}
