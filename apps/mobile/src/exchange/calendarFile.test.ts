// @vitest-environment node
import { spawnSync } from "node:child_process";
import ICAL from "ical.js";
import { describeWith, type Component } from "@corvanta/test-support";
import { describe, expect, it } from "vitest";
import type { CalendarEntry } from "../program/schema";
import { calendarEntries, calendarFile } from "./calendarFile";
import { expectCode } from "./testing";

const V1 = "01890a5d-ac96-7bbb-8bcc-000000000001";
const V2 = "01890a5d-ac96-7bbb-8bcc-000000000002";
const NOW = Date.UTC(2025, 2, 24, 9, 5, 7, 123);
const bookings: CalendarEntry[] = [
  { day: "2025-03-30", version: V1, source: "plan" },
  { day: "2025-03-31", version: "", source: "rest" },
  { day: "2025-10-26", version: V2, source: "manual" },
];

describe("calendarFile", () => {
  it("writes the exact lines, CRLF-terminated", () => {
    expect(calendarFile(bookings.slice(0, 2), NOW)).toBe(
      [
        "BEGIN:VCALENDAR",
        "VERSION:2.0",
        "PRODID:-//Corvanta//Calendar//EN",
        "BEGIN:VEVENT",
        `UID:2025-03-30-${V1}@corvanta`,
        "DTSTAMP:20250324T090507Z",
        "DTSTART;VALUE=DATE:20250330",
        `SUMMARY:Corvanta ${V1}`,
        "END:VEVENT",
        "BEGIN:VEVENT",
        "UID:2025-03-31-@corvanta",
        "DTSTAMP:20250324T090507Z",
        "DTSTART;VALUE=DATE:20250331",
        "SUMMARY:Corvanta Rest",
        "END:VEVENT",
        "END:VCALENDAR",
        "",
      ].join("\r\n"),
    );
  });

  it("is read by ical.js as all-day events", () => {
    const calendar = new ICAL.Component(ICAL.parse(calendarFile(bookings, NOW)));
    const events = calendar.getAllSubcomponents("vevent").map((event) => {
      const start = event.getFirstPropertyValue("dtstart") as ICAL.Time;
      return {
        day: start.toString(),
        allDay: start.isDate,
        summary: event.getFirstPropertyValue("summary"),
        stamp: (event.getFirstPropertyValue("dtstamp") as ICAL.Time).toJSDate().getTime(),
      };
    });
    expect(events).toEqual([
      { day: "2025-03-30", allDay: true, summary: `Corvanta ${V1}`, stamp: NOW - 123 },
      { day: "2025-03-31", allDay: true, summary: "Corvanta Rest", stamp: NOW - 123 },
      { day: "2025-10-26", allDay: true, summary: `Corvanta ${V2}`, stamp: NOW - 123 },
    ]);
  });

  it("reads back to the same bookings, rests as rests and the rest as manual", () => {
    expect(calendarEntries(calendarFile(bookings, NOW))).toEqual([
      { day: "2025-03-30", version: V1, source: "manual" },
      { day: "2025-03-31", version: "", source: "rest" },
      { day: "2025-10-26", version: V2, source: "manual" },
    ]);
  });
});

describe("calendarEntries", () => {
  function made(events: { day: string; summary: string }[]): string {
    const calendar = new ICAL.Component(["vcalendar", [], []]);
    calendar.updatePropertyWithValue("prodid", "-//Other//EN");
    calendar.updatePropertyWithValue("version", "2.0");
    events.forEach(({ day, summary }, i) => {
      const event = new ICAL.Component("vevent");
      event.updatePropertyWithValue("uid", `e${i}@other`);
      event.updatePropertyWithValue(
        "dtstamp",
        ICAL.Time.fromDateTimeString("2025-03-24T10:00:00Z"),
      );
      event.updatePropertyWithValue("dtstart", ICAL.Time.fromDateString(day));
      event.updatePropertyWithValue("summary", summary);
      calendar.addSubcomponent(event);
    });
    return calendar.toString();
  }

  it("reads a calendar made by ical.js", () => {
    const text = made([
      { day: "2025-03-30", summary: `Corvanta ${V1}` },
      { day: "2025-04-01", summary: "Corvanta Rest" },
    ]);
    expect(calendarEntries(text)).toEqual([
      { day: "2025-03-30", version: V1, source: "manual" },
      { day: "2025-04-01", version: "", source: "rest" },
    ]);
  });

  it.each([
    ["an event of another calendar", made([{ day: "2025-03-30", summary: "Dentist" }])],
    ["a summary naming no version", made([{ day: "2025-03-30", summary: "Corvanta tempo" }])],
    [
      "a summary with text after the version",
      `BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20250330\r\nSUMMARY:Corvanta ${V1} x\r\nEND:VEVENT`,
    ],
    [
      "a timed start",
      `BEGIN:VEVENT\r\nDTSTART:20250330T100000Z\r\nSUMMARY:Corvanta Rest\r\nEND:VEVENT`,
    ],
    [
      "30 February",
      `BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20250230\r\nSUMMARY:Corvanta Rest\r\nEND:VEVENT`,
    ],
    [
      "a year before 2000",
      `BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:19990101\r\nSUMMARY:Corvanta Rest\r\nEND:VEVENT`,
    ],
    ["no event", "BEGIN:VCALENDAR\r\nEND:VCALENDAR"],
    [
      "367 events",
      calendarFile(
        Array.from({ length: 367 }, () => bookings[1]!),
        NOW,
      ),
    ],
  ])("fails Calendar for %s", (_name, text) => {
    expectCode(() => calendarEntries(text), "Calendar");
  });

  it("reads 366 events and ends a summary at CR or LF alone", () => {
    expect(
      calendarEntries(
        calendarFile(
          Array.from({ length: 366 }, () => bookings[1]!),
          NOW,
        ),
      ),
    ).toHaveLength(366);
    const lf = `BEGIN:VEVENT\nDTSTART;VALUE=DATE:20250330\nSUMMARY:Corvanta Rest\nEND:VEVENT`;
    const cr = `BEGIN:VEVENT\rDTSTART;VALUE=DATE:20250330\rSUMMARY:Corvanta Rest\rEND:VEVENT`;
    expect(calendarEntries(lf)).toEqual([{ day: "2025-03-30", version: "", source: "rest" }]);
    expect(calendarEntries(cr)).toEqual([{ day: "2025-03-30", version: "", source: "rest" }]);
  });
});

// Debian's python3-icalendar, the reader of another implementation; tools/setup installs it.
const PYTHON = "/usr/bin/python3";
const READER = `
import json, sys, icalendar
calendar = icalendar.Calendar.from_ical(sys.stdin.buffer.read())
print(json.dumps([{"day": e.decoded("dtstart").isoformat(), "summary": str(e.get("summary"))} for e in calendar.walk("VEVENT")]))
`;
const icalendarReader: Component =
  spawnSync(PYTHON, ["-c", "import icalendar"]).status === 0
    ? { path: PYTHON }
    : {
        missing:
          "python3-icalendar is not installed for /usr/bin/python3 (tools/setup installs it)",
      };

describeWith("calendarFile read by python3-icalendar", icalendarReader, (python) => {
  it("gives the same all-day bookings", () => {
    const read = spawnSync(python, ["-c", READER], {
      input: calendarFile(bookings, NOW),
      encoding: "utf8",
    });
    expect(read.stderr).toBe("");
    expect(JSON.parse(read.stdout)).toEqual([
      { day: "2025-03-30", summary: `Corvanta ${V1}` },
      { day: "2025-03-31", summary: "Corvanta Rest" },
      { day: "2025-10-26", summary: `Corvanta ${V2}` },
    ]);
  });
});
