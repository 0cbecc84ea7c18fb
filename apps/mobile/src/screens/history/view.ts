import { instantMs } from "@corvanta/domain";
import type { RideListing } from "../../finalizer/index";
import type { LocalRide } from "../../rider/schemas";
import type { InterfaceLocale, StringTable } from "../../strings/index";
import { dateLocaleTag, formatClock } from "../../theme/index";

/** The rider's finished rides as the history reads them. */
export type RideHistoryLoad =
  | {
      readonly kind: "ready";
      readonly rides: readonly LocalRide[];
      readonly cleanupPending: boolean;
    }
  | { readonly kind: "unreadable" };

/** Rides by start, newest first; rides that start at the same instant by ride id, descending. */
export function newestFirst(rides: readonly LocalRide[]): LocalRide[] {
  return [...rides].sort(
    (a, b) =>
      instantMs(b.startedAt) - instantMs(a.startedAt) ||
      (a.rideId < b.rideId ? 1 : a.rideId > b.rideId ? -1 : 0),
  );
}

/** The rides newest first, or "unreadable" when the listing fails or throws. */
export async function loadRideHistory(
  listRides: () => Promise<RideListing>,
): Promise<RideHistoryLoad> {
  try {
    const listing = await listRides();
    if (!listing.ok) return { kind: "unreadable" };
    return {
      kind: "ready",
      rides: newestFirst(listing.value.rides),
      cleanupPending: listing.value.cleanupPending,
    };
  } catch {
    return { kind: "unreadable" };
  }
}

/** The calendar parts a history row shows of an instant. */
export interface HistoryDate {
  readonly month: string;
  readonly day: string;
  readonly weekday: string;
  readonly time: string;
}

/** Month (long, with year), two-digit day, short weekday and short time in the locale and zone. */
export function historyCalendar(
  locale: InterfaceLocale,
  timeZone?: string,
): (epochMs: number) => HistoryDate {
  const tag = dateLocaleTag(locale);
  const zone = timeZone === undefined ? {} : { timeZone };
  const make = (options: Intl.DateTimeFormatOptions) => {
    try {
      return new Intl.DateTimeFormat(tag, { ...options, ...zone });
    } catch {
      return new Intl.DateTimeFormat(tag, options);
    }
  };
  const month = make({ month: "long", year: "numeric" });
  const day = make({ day: "2-digit" });
  const weekday = make({ weekday: "short" });
  const time = make({ timeStyle: "short" });
  return (epochMs) => {
    const at = new Date(epochMs);
    return {
      month: month.format(at),
      day: day.format(at),
      weekday: weekday.format(at),
      time: time.format(at),
    };
  };
}

/** One history row. */
export interface HistoryRowView {
  readonly title: string;
  readonly date: HistoryDate;
  readonly outcome: string;
  readonly completed: boolean;
  readonly activeTime: string;
  readonly accessibilityLabel: string;
}

/** A ride's history row; `name` is the workout's name, null when unknown. */
export function historyRowView(
  ride: LocalRide,
  strings: StringTable,
  name: string | null,
  calendar: (epochMs: number) => HistoryDate,
): HistoryRowView {
  const title = name ?? strings.results.workoutFallback;
  const date = calendar(instantMs(ride.startedAt));
  const outcome = strings.results.outcomes[ride.outcome];
  const activeTime = formatClock(ride.activeSeconds);
  return {
    title,
    date,
    outcome,
    completed: ride.outcome === "completed",
    activeTime,
    accessibilityLabel: strings.history.row(
      title,
      `${date.weekday} ${date.day} ${date.month}, ${date.time}`,
      outcome,
      activeTime,
    ),
  };
}

/** Month headers' text: the first letter upper-cased. */
export function monthHeader(month: string): string {
  return month.charAt(0).toLocaleUpperCase() + month.slice(1);
}
