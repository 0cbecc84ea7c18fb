// @vitest-environment node
import fc from "fast-check";
import { XMLParser } from "fast-xml-parser";
import { describe, expect, it } from "vitest";
import { addOutdoor } from "../program/calendar";
import { dateKey } from "../program/dates";
import { activities } from "./activities";
import { isoDateTimeMs } from "./isoDateTime";
import { expectCode } from "./testing";

const xml = new XMLParser({
  ignoreAttributes: true,
  removeNSPrefix: true,
  parseTagValue: false,
  isArray: (name) => ["Activity", "Lap"].includes(name),
});
type Node = Record<string, unknown>;

// The day and minutes of each activity as an XML parser and the engine's date reader see them.
function oracle(text: string): { day: string; minutes: number }[] {
  const root = xml.parse(text) as Node;
  const list = ((root.TrainingCenterDatabase as Node).Activities as Node).Activity as Node[];
  return list.map((activity) => {
    const laps = (activity.Lap ?? []) as Node[];
    const seconds = laps.reduce((sum, lap) => sum + Number(lap.TotalTimeSeconds), 0);
    return { day: dateKey(new Date(activity.Id as string)), minutes: Math.round(seconds / 60) };
  });
}

const instant = fc
  .record({
    ms: fc.integer({ min: Date.UTC(2000, 0, 1), max: Date.UTC(2099, 0, 1) }),
    offsetMinutes: fc.constantFrom(0, 60, -300, 330, 120),
    fraction: fc.constantFrom("", ".5", ".123"),
  })
  .map(({ ms, offsetMinutes, fraction }) => {
    const local = new Date(ms + offsetMinutes * 60_000).toISOString().slice(0, 19);
    const sign = offsetMinutes < 0 ? "-" : "+";
    const abs = Math.abs(offsetMinutes);
    const zone =
      offsetMinutes === 0
        ? "Z"
        : `${sign}${String(Math.floor(abs / 60)).padStart(2, "0")}:${String(abs % 60).padStart(2, "0")}`;
    return `${local}${fraction}${zone}`;
  });
const tcx = fc.record({
  prefix: fc.constantFrom("", "tcx:"),
  activities: fc.array(
    fc.record({
      id: instant,
      laps: fc.array(
        fc.integer({ min: 0, max: 20_000 }).map((v) => (v / 4).toString()),
        {
          minLength: 1,
          maxLength: 4,
        },
      ),
      unitId: fc.boolean(),
    }),
    { minLength: 1, maxLength: 5 },
  ),
});

function writtenTcx({
  prefix: p,
  activities: list,
}: typeof tcx extends fc.Arbitrary<infer T> ? T : never) {
  const body = list
    .map(({ id, laps, unitId }) => {
      const unit = unitId ? `<${p}Creator><${p}UnitId>3999</${p}UnitId></${p}Creator>` : "";
      const lapText = laps
        .map(
          (s) =>
            `<${p}Lap StartTime="${id}"><${p}TotalTimeSeconds>${s}</${p}TotalTimeSeconds></${p}Lap>`,
        )
        .join("");
      return `<${p}Activity Sport="Biking">${unit}<${p}Id>${id}</${p}Id>${lapText}</${p}Activity>`;
    })
    .join("\n");
  return `<?xml version="1.0"?>\n<${p}TrainingCenterDatabase xmlns:tcx="urn:tcx"><${p}Activities>${body}</${p}Activities></${p}TrainingCenterDatabase>\n`;
}

describe("TCX activities", () => {
  it("read what an XML parser reads, with a decoy UnitId before the Id", () => {
    fc.assert(
      fc.property(tcx, (file) => {
        const text = writtenTcx(file);
        expect(activities(text, "Strava").map(({ day, minutes }) => ({ day, minutes }))).toEqual(
          oracle(text),
        );
      }),
      { numRuns: 200 },
    );
  });

  it("labels each activity with the chosen source", () => {
    const text = `<TrainingCenterDatabase><Activities><Activity><Id>2025-03-30T00:30:00+01:00</Id><Lap><TotalTimeSeconds>3630</TotalTimeSeconds></Lap></Activity></Activities></TrainingCenterDatabase>`;
    expect(activities(text, "Garmin Connect")).toEqual([
      { day: "2025-03-30", minutes: 61, source: "Garmin Connect" },
    ]);
  });

  it.each([
    ["an Id without an offset", "2025-03-30T10:00:00"],
    ["an Id without seconds", "2025-03-30T10:00Z"],
    ["an Id on 30 February", "2025-02-30T10:00:00Z"],
    ["an Id at hour 24", "2025-03-30T24:00:00Z"],
    ["an Id as a date only", "2025-03-30"],
    ["an Id in words", "March 30, 2025"],
    ["an empty Id", ""],
  ])("makes the activity invalid for %s", (_name, id) => {
    const text = `<Activities><Activity><Id>${id}</Id><Lap><TotalTimeSeconds>600</TotalTimeSeconds></Lap></Activity></Activities>`;
    const [entry] = activities(text, "Strava");
    expect(entry?.day).toBe("");
    expect(() => addOutdoor([], activities(text, "Strava"), [])).toThrow("Invalid activity");
  });

  it.each([
    ["no Activity element", "<Activities><Lap/></Activities>"],
    ["only an Activities element", "<Activities></Activities>"],
  ])("fails TCX with %s", (_name, text) => {
    expectCode(() => activities(text, "Strava"), "TCX");
  });
});

describe("CSV activities", () => {
  it.each([
    [
      "a plain file",
      "date,minutes\n2025-03-24,60\n2025-03-25,45",
      [
        ["2025-03-24", 60],
        ["2025-03-25", 45],
      ],
    ],
    ["CRLF lines and a final newline", "date,minutes\r\n2025-03-24,60\r\n", [["2025-03-24", 60]]],
    ["a header with blanks around it", "  date,minutes \n2025-03-24,60", [["2025-03-24", 60]]],
    ["minutes with blanks", "date,minutes\n2025-03-24, 60 ", [["2025-03-24", 60]]],
  ])("reads %s", (_name, text, expected) => {
    const read = activities(text, "Manual").map((a) => [a.day, a.minutes]);
    expect(read).toEqual(expected);
    expect(addOutdoor([], activities(text, "Manual"), [])).toHaveLength(expected.length);
  });

  it.each([
    ["a header with capital letters", "Date,Minutes\n2025-03-24,60"],
    ["another header", "day,minutes\n2025-03-24,60"],
    ["no header", "2025-03-24,60"],
  ])("fails CSV for %s", (_name, text) => {
    expectCode(() => activities(text, "Manual"), "CSV");
  });

  it.each([
    ["an empty line inside", "date,minutes\n2025-03-24,60\n\n2025-03-25,30"],
    ["a line without a comma", "date,minutes\n2025-03-24"],
    ["minutes in words", "date,minutes\n2025-03-24,sixty"],
    ["empty minutes", "date,minutes\n2025-03-24,"],
    ["an impossible day", "date,minutes\n2025-02-30,60"],
    ["fractional minutes", "date,minutes\n2025-03-24,60.5"],
  ])("lets one bad line fail the merge: %s", (_name, text) => {
    expect(() => addOutdoor([], activities(text, "Manual"), [])).toThrow("Invalid activity");
  });

  it("refuses an empty or blank file", () => {
    expectCode(() => activities("", "Manual"), "File");
    expectCode(() => activities(" \n ", "Manual"), "File");
  });
});

describe("isoDateTimeMs", () => {
  it.each([
    ["2025-03-30T01:30:00Z", Date.UTC(2025, 2, 30, 1, 30)],
    ["2025-03-30T03:30:00+02:00", Date.UTC(2025, 2, 30, 1, 30)],
    ["2025-03-29T20:30:00.250-05:00", Date.UTC(2025, 2, 30, 1, 30, 0, 250)],
    ["2024-02-29T00:00:00Z", Date.UTC(2024, 1, 29)],
  ])("reads %s", (text, ms) => {
    expect(isoDateTimeMs(text)).toBe(ms);
  });

  it.each([
    "2025-03-30T01:30:00",
    "2025-03-30 01:30:00Z",
    "2025-03-30T01:30:60Z",
    "2025-13-01T00:00:00Z",
    "2025-03-30T01:30:00+24:00",
    "+2025-03-30T01:30:00Z",
  ])("refuses %s", (text) => {
    expect(isoDateTimeMs(text)).toBeNaN();
  });
});
