import { workoutVersionIdParser } from "@corvanta/domain";
import { validDay } from "../program/dates";
import type { CalendarEntry } from "../program/schema";
import { fail, guard } from "./errors";
import { indexBefore } from "./markup";

const CRLF = "\r\n";
const EVENT = "BEGIN:VEVENT";
const START = "DTSTART;VALUE=DATE:";
const SUMMARY = "SUMMARY:Corvanta ";
const REST = "Rest";
const MAX_EVENTS = 366;

/** An ICS calendar of the entries, one all-day event each, stamped with the UTC time `nowMs`. */
export function calendarFile(entries: readonly CalendarEntry[], nowMs: number): string {
  const stamp = new Date(nowMs)
    .toISOString()
    .replace(/\.\d+Z$/, "Z")
    .replace(/[-:]/g, "");
  const lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Corvanta//Calendar//EN"];
  for (const entry of entries) {
    lines.push(
      EVENT,
      `UID:${entry.day}-${entry.version}@corvanta`,
      `DTSTAMP:${stamp}`,
      `${START}${entry.day.replaceAll("-", "")}`,
      `${SUMMARY}${entry.source === "rest" ? REST : entry.version}`,
      "END:VEVENT",
    );
  }
  lines.push("END:VCALENDAR");
  return lines.join(CRLF) + CRLF;
}

const isDigits = (text: string) => text.length > 0 && [...text].every((c) => c >= "0" && c <= "9");

/** The line from `from` up to (not including) its CR or LF, read no further than `until`. */
function lineAt(text: string, from: number, until: number): string {
  let end = from;
  while (end < until) {
    const code = text.charCodeAt(end);
    if (code === 10 || code === 13) break;
    end += 1;
  }
  return text.slice(from, end);
}

/** The bookings of an ICS text written as `calendarFile` writes them; fails "File" or "Calendar". */
export function calendarEntries(icsText: string): CalendarEntry[] {
  const text = guard(icsText);
  const starts: number[] = [];
  for (let at = text.indexOf(EVENT); at >= 0; at = text.indexOf(EVENT, at + EVENT.length)) {
    if (starts.length === MAX_EVENTS) fail("Calendar");
    starts.push(at);
  }
  if (starts.length === 0) fail("Calendar");
  return starts.map((start, k) => {
    const end = starts[k + 1] ?? text.length;
    const dateAt = indexBefore(text, START, start, end);
    const digits = dateAt < 0 ? "" : text.slice(dateAt + START.length, dateAt + START.length + 8);
    const day =
      isDigits(digits) && digits.length === 8
        ? `${digits.slice(0, 4)}-${digits.slice(4, 6)}-${digits.slice(6)}`
        : "";
    const summaryAt = indexBefore(text, SUMMARY, start, end);
    const summary = summaryAt < 0 ? null : lineAt(text, summaryAt + SUMMARY.length, end);
    if (!validDay(day) || summary === null) fail("Calendar");
    if (summary === REST) return { day, version: "", source: "rest" as const };
    if (!workoutVersionIdParser(summary, "$").ok) fail("Calendar");
    return { day, version: summary, source: "manual" as const };
  });
}
