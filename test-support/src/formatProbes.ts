// The text formats and day arithmetic run on fixed and 5 MB inputs, so that two engines' answers
// can be compared: pure code that a page can run as well as node.
import {
  activities,
  calendarEntries,
  calendarFile,
  elevation,
  ExchangeError,
  isoDateTimeMs,
  join,
  MAX_TEXT,
  routeProfile,
} from "@corvanta/mobile/exchange";
import { dateKey, plus, validDay, weekday } from "@corvanta/mobile/program";

/** A probe's outcome: its value, or the exchange code it threw. */
export type ProbeOutcome = { readonly value: unknown } | { readonly code: string };

const V1 = "01890a5d-ac96-7bbb-8bcc-000000000001";

function sized(head: string, unit: string, tail = "", length = MAX_TEXT): string {
  const body = unit.repeat(Math.ceil((length - head.length - tail.length) / unit.length));
  return head + body.slice(0, length - head.length - tail.length) + tail;
}

const gpx = (points: readonly (readonly [string, string, string])[]) =>
  `<gpx><trk><trkseg>${points
    .map(([lat, lon, ele]) => `<trkpt lat="${lat}" lon="${lon}"><ele>${ele}</ele></trkpt>`)
    .join("")}</trkseg></trk></gpx>`;
const climb = (ele: string) =>
  gpx([
    ["45.0", "7.0", "100"],
    ["45.01", "7.0", ele],
  ]);
const tcx = (id: string, seconds = "3600") =>
  `<TrainingCenterDatabase><Activities><Activity Sport="Biking"><Id>${id}</Id><Lap><TotalTimeSeconds>${seconds}</TotalTimeSeconds></Lap></Activity></Activities></TrainingCenterDatabase>`;

const PROBES: Readonly<Record<string, () => unknown>> = {
  ...Object.fromEntries(
    [
      "2025-03-30T01:30:00Z",
      "2025-03-30T03:30:00+02:00",
      "2025-03-29T20:30:00.250-05:00",
      "2024-02-29T00:00:00Z",
      "2025-03-30T01:30:00",
      "2025-03-30 01:30:00Z",
      "2025-03-30T01:30:60Z",
      "2025-02-29T00:00:00Z",
      "2025-03-30T01:30:00+24:00",
      "+2025-03-30T01:30:00Z",
      "2025-3-30T01:30:00Z",
    ].map((text) => [`isoDateTimeMs ${text}`, () => isoDateTimeMs(text)]),
  ),
  ...Object.fromEntries(
    ["150", "150.5", "-20", "0", "", " 150", "1e2", "0x10", "150.", ".5", "+150", "10001"].map(
      (ele) => [`elevation ele "${ele}"`, () => elevation(climb(ele))],
    ),
  ),
  "elevation lat with blanks and single quotes": () =>
    elevation(
      `<gpx><trkpt lat = '45.0' lon= "7.0"><ele>1</ele></trkpt><trkpt lat='45.01' lon='7'><ele>2</ele></trkpt></gpx>`,
    ),
  "elevation prefixed tags": () =>
    elevation(
      `<g:gpx><g:trkpt lat="45" lon="7"><g:ele>1</g:ele></g:trkpt><G:TRKPT lat="45.001" lon="7"><G:ELE>5</G:ELE></G:TRKPT></g:gpx>`,
    ),
  "routeProfile 10 km at 45 min": () =>
    routeProfile(
      elevation(
        gpx([
          ["45.0", "7.0", "100"],
          ["45.0899", "7.0", "600"],
        ]),
      ),
      45,
    ),
  ...Object.fromEntries(
    [
      "2025-03-29T23:30:00Z",
      "2025-03-30T00:30:00+01:00",
      "2025-03-30T22:30:00Z",
      "2025-10-25T22:30:00Z",
      "2025-10-26T23:30:00Z",
      "2025-10-26T00:30:00",
      "Sun Mar 30 2025 10:00:00 GMT+0200",
    ].map((id) => [`activities TCX Id ${id}`, () => activities(tcx(id), "Strava")]),
  ),
  "activities TCX UnitId is no Id": () =>
    activities(
      `<Activities><Activity><UnitId>3</UnitId><Id>2025-03-30T10:00:00Z</Id><TotalTimeSeconds>1830</TotalTimeSeconds></Activity></Activities>`,
      "Strava",
    ),
  "activities CSV": () => activities("date,minutes\r\n2025-03-30,60\n2025-10-26,1.5\n", "Manual"),
  "calendar round trip": () =>
    calendarEntries(
      calendarFile(
        [
          { day: "2025-03-30", version: V1, source: "manual" },
          { day: "2025-10-26", version: "", source: "rest" },
        ],
        Date.UTC(2025, 2, 30, 8, 15),
      ),
    ),
  "join at the 24-hour edge": () =>
    join(
      `CV1.${V1}.${"ab".repeat(32)}.${Date.UTC(2025, 2, 31)}.${"0f".repeat(16)}`,
      Date.UTC(2025, 2, 30),
    ),
  ...Object.fromEntries(
    ["2025-03-30", "2025-10-26", "2024-02-29"].flatMap((day) =>
      [-400, -1, 1, 400].map((n) => [`plus ${day} ${n}`, () => plus(day, n)]),
    ),
  ),
  ...Object.fromEntries(
    ["2025-03-30", "2025-03-31", "2025-10-26", "2025-10-27"].map((day) => [
      `weekday ${day}`,
      () => weekday(day),
    ]),
  ),
  ...Object.fromEntries(
    [
      [2025, 2, 30, 0, 30],
      [2025, 2, 30, 23, 30],
      [2025, 9, 26, 0, 30],
      [2025, 9, 26, 23, 30],
    ].map(([y, m, d, h, min]) => [
      `dateKey local ${y}-${m! + 1}-${d} ${h}:${min}`,
      () => dateKey(new Date(y!, m!, d!, h!, min!)),
    ]),
  ),
  ...Object.fromEntries(
    ["2025-02-30", "2024-02-29", "1999-12-31", "2100-01-01", "2025-3-30", "2025-03-30 "].map(
      (text) => [`validDay ${text}`, () => validDay(text)],
    ),
  ),
  "5 MB GPX points that never close": () => elevation(sized("<gpx>", "<trkpt lat='1' lon='1' ")),
  "5 MB blanks after lat=": () => elevation(sized("<gpx><trkpt lat=", " ")),
  "5 MB ele of digits": () => elevation(sized(`<gpx><trkpt lat="1" lon="1"><ele>`, "9")),
  "5 MB and one character": () => elevation(sized("<gpx>", " ", "", MAX_TEXT + 1)),
  "5 MB Activity tags that never close": () =>
    activities(sized("<", "<Activity "), "Strava").length,
  "5 MB SUMMARY line": () =>
    calendarEntries(sized("BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20250330\r\nSUMMARY:Corvanta ", "x")),
  "400,000 events": () =>
    calendarEntries(
      sized("BEGIN:VCALENDAR\r\n", "BEGIN:VEVENT\r\nEND:VEVENT\r\n").slice(0, 17 + 26 * 400_000),
    ),
  "5 MB invitation of dots": () => join(sized("CV1.", "a."), 0),
};

/** The probes' names, in order. */
export const formatProbeNames = (): string[] => Object.keys(PROBES);

/** The outcome of each named probe (all by default); a throw that is no exchange failure propagates. */
export function runFormatProbes(names = formatProbeNames()): Record<string, ProbeOutcome> {
  const outcomes: Record<string, ProbeOutcome> = {};
  for (const name of names) {
    const probe = PROBES[name];
    if (probe === undefined) throw new Error(`no probe ${name}`);
    try {
      outcomes[name] = { value: JSON.parse(JSON.stringify(probe()) ?? "null") };
    } catch (error) {
      if (!(error instanceof ExchangeError)) throw error;
      outcomes[name] = { code: error.code };
    }
  }
  return outcomes;
}
