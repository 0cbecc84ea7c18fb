import type { InterfaceLocale, StringTable } from "../strings/index";
import { ABSENT_FIGURE } from "./tokens";

const NBSP = "\u00A0";

const wholeSeconds = (seconds: number) => Math.max(0, Math.floor(seconds));

const twoDigits = (n: number) => String(n).padStart(2, "0");

/** Minutes (unbounded) and two-digit seconds: 3725 gives "62:05". */
export function formatDuration(seconds: number): string {
  if (!Number.isFinite(seconds)) return ABSENT_FIGURE;
  const total = wholeSeconds(seconds);
  return `${Math.floor(total / 60)}:${twoDigits(total % 60)}`;
}

/** "h:mm:ss" from one hour on, else "m:ss". */
export function formatClock(seconds: number): string {
  if (!Number.isFinite(seconds)) return ABSENT_FIGURE;
  const total = wholeSeconds(seconds);
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const rest = twoDigits(total % 60);
  return hours > 0 ? `${hours}:${twoDigits(minutes)}:${rest}` : `${minutes}:${rest}`;
}

export function metricValue(value: number | null | undefined, decimals = 0): string {
  if (value === null || value === undefined || !Number.isFinite(value)) return ABSENT_FIGURE;
  return value.toFixed(decimals);
}

export function formatTarget(watts: number | null | undefined, percent: number): string {
  const percentText = Number.isFinite(percent)
    ? `${Math.round(percent)}${NBSP}%FTP`
    : ABSENT_FIGURE;
  if (watts === null || watts === undefined || !Number.isFinite(watts)) return percentText;
  return `${Math.round(watts)}${NBSP}W · ${percentText}`;
}

export type DateLocaleTag = "es-MX" | "en-US";

export function dateLocaleTag(locale: InterfaceLocale | string): DateLocaleTag {
  return locale === "es-MX" ? "es-MX" : "en-US";
}

function isKnownTimeZone(timeZone: string): boolean {
  try {
    new Intl.DateTimeFormat("en-US", { timeZone });
    return true;
  } catch {
    return false;
  }
}

/**
 * Medium date and short time in the locale's date tag; an unknown zone name uses the system zone.
 * An instant that is not finite or lies outside the range of `Date` gives the absent figure.
 */
export function formatRideStart(
  epochMs: number,
  locale: InterfaceLocale,
  timeZone?: string,
): string {
  const instant = new Date(epochMs);
  if (Number.isNaN(instant.getTime())) return ABSENT_FIGURE;
  const zone = timeZone !== undefined && isKnownTimeZone(timeZone) ? { timeZone } : {};
  return new Intl.DateTimeFormat(dateLocaleTag(locale), {
    dateStyle: "medium",
    timeStyle: "short",
    ...zone,
  }).format(instant);
}

/** "Z" + zone + " " + the zone's name; empty for a zone outside 1 to 7. */
export function zoneLabel(strings: Pick<StringTable, "zones">, zone: number): string {
  const name = Number.isInteger(zone) ? strings.zones[zone - 1] : undefined;
  return name === undefined ? "" : `Z${zone} ${name}`;
}
