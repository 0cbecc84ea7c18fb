/** A local calendar date "YYYY-MM-DD". */
export type DayKey = string;

const DAY_PATTERN = /^20\d{2}-\d{2}-\d{2}$/;

const pad = (value: number, width: number): string => String(value).padStart(width, "0");

/** The local date of a date-time as "YYYY-MM-DD" (year padded to 4 digits). */
export function dateKey(date: Date): DayKey {
  return `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1, 2)}-${pad(date.getDate(), 2)}`;
}

/** Local noon of a day key; an Invalid Date for text that is not "Y-M-D" numbers. */
function noonOf(day: DayKey, offset: number): Date {
  const [year, month, date] = day.split("-").map(Number) as [number, number, number];
  const noon = new Date(2000, 0, 1, 12);
  noon.setFullYear(year, month - 1, date + offset);
  return noon;
}

/** The day n days after `day` (n may be negative), counted from its local noon. */
export function plus(day: DayKey, n: number): DayKey {
  return dateKey(noonOf(day, n));
}

/** Whether the whole text is a real day of 2000–2099 written "YYYY-MM-DD". */
export function validDay(text: string): boolean {
  return DAY_PATTERN.test(text) && plus(text, 0) === text;
}

/** 0 for Monday to 6 for Sunday. */
export function weekday(day: DayKey): number {
  return (noonOf(day, 0).getDay() + 6) % 7;
}

const dayNumber = (day: DayKey): number => {
  const noon = noonOf(day, 0);
  return Date.UTC(noon.getFullYear(), noon.getMonth(), noon.getDate()) / 86_400_000;
};

/** Whole calendar days from `from` to `to`. */
export function daysBetween(from: DayKey, to: DayKey): number {
  return dayNumber(to) - dayNumber(from);
}

/** The Monday of the week holding `day`. */
export function weekOf(day: DayKey): DayKey {
  return plus(day, -weekday(day));
}

/** The local day a ride started. */
export function ridden(ride: { readonly startedAt: string }): DayKey {
  return dateKey(new Date(ride.startedAt));
}
