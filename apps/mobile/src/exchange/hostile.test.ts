// @vitest-environment node
import { describe, expect, it } from "vitest";
import { activities } from "./activities";
import { calendarEntries } from "./calendarFile";
import { MAX_TEXT } from "./errors";
import { elevation } from "./gpx";
import { join } from "./invitation";
import { expectCode } from "./testing";

/** `head`, then `unit` repeated, then `tail`, cut or padded to exactly `length` characters. */
function sized(head: string, unit: string, tail = "", length = MAX_TEXT): string {
  const body = unit.repeat(Math.ceil((length - head.length - tail.length) / unit.length));
  return head + body.slice(0, length - head.length - tail.length) + tail;
}

const point = (i: number) =>
  `<trkpt lat="${(i * 0.0001).toFixed(4)}" lon="7.0000"><ele>100.0</ele><time>2025-03-30T10:00:00Z</time></trkpt>\n`;

/** An ordinary GPX track of exactly `length` characters, padded with a comment. */
function ordinaryGpx(length: number): string {
  const head = `<?xml version="1.0"?><gpx><trk><trkseg>`;
  const tail = `</trkseg></trk></gpx>`;
  const points: string[] = [];
  let size = head.length + tail.length + 7;
  for (let i = 0; size + point(i).length < length; i += 1) {
    points.push(point(i));
    size += point(i).length;
  }
  return sized(`${head}${points.join("")}<!--`, " ", `-->${tail}`, length);
}

describe("5 MB inputs end with their code", () => {
  it.each([
    ["GPX points that never close", sized("<gpx>", "<trkpt lat='1' lon='1' "), "Point"],
    ["blanks after lat=", sized("<gpx><trkpt lat=", " "), "Point"],
    [
      "blanks after lat= before a point",
      sized("<gpx><trkpt lat=", " ", "'1' lon='1'><ele>1</ele></trkpt>"),
      "Track",
    ],
    ["an ele that never closes", sized(`<gpx><trkpt lat="1" lon="1"><ele`, " "), "Point"],
    ["an ele of 5 MB of digits", sized(`<gpx><trkpt lat="1" lon="1"><ele>`, "9"), "Point"],
    ["tags with long names", sized("<gpx>", "<trkptttttttttttttttttttttttttttttttttt "), "Track"],
    ["prefixes without names", sized("<gpx>", "<a:b:c:d:e:f:g:h:i:j:k:l:m:n:o:p:q:r "), "Track"],
    ["a GPX of 5,000,001 characters", ordinaryGpx(MAX_TEXT + 1), "File"],
    ["a DOCTYPE at the end", sized("<gpx>", " ", "<!DOCTYPE x>"), "File"],
  ])("elevation: %s", (_name, text, code) => {
    expectCode(() => elevation(text), code as "Point");
  });

  it("reads an ordinary GPX of exactly 5,000,000 characters", () => {
    const points = elevation(ordinaryGpx(MAX_TEXT));
    expect(points.length).toBeGreaterThan(50_000);
  });

  it.each([
    ["Activity tags that never close", sized("<", "<Activity "), null],
    ["Activities tags only", sized("<", "<Activities "), "TCX"],
    ["an Id of 5 MB", sized("<Activities><Activity><Id>", "2"), null],
    [
      "TotalTimeSeconds of 5 MB",
      sized("<Activity><Id>2025-03-30T10:00:00Z</Id><TotalTimeSeconds>", "1"),
      null,
    ],
    ["a CSV line of commas", sized("date,minutes\n2025-03-24", ","), null],
  ])("activities: %s", (_name, text, code) => {
    if (code !== null) {
      expectCode(() => activities(text, "Strava"), code as "TCX");
      return;
    }
    const read = activities(text, "Strava");
    expect(
      read.every((a) => !Number.isInteger(a.minutes) || a.day === "" || a.minutes > 1440),
    ).toBe(true);
  });

  it("reads 350,000 CSV lines", () => {
    const text = sized("date,minutes\n", "2025-03-24,60\n").slice(0, 13 + 14 * 350_000);
    expect(activities(text, "Manual")).toHaveLength(350_000);
  });

  it.each([
    [
      "one SUMMARY line of 5 MB",
      sized("BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20250330\r\nSUMMARY:Corvanta ", "x"),
    ],
    [
      "400,000 events",
      sized("BEGIN:VCALENDAR\r\n", "BEGIN:VEVENT\r\nEND:VEVENT\r\n").slice(0, 17 + 26 * 400_000),
    ],
    [
      "events without a start",
      sized("", "BEGIN:VEVENT\r\nSUMMARY:Corvanta Rest\r\n", "", 366 * 36),
    ],
    ["a start of 5 MB of digits", sized("BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:", "1")],
  ])("calendarEntries: %s", (_name, text) => {
    expectCode(() => calendarEntries(text), "Calendar");
  });

  it("join: a code of 5 MB of dots and hex", () => {
    expectCode(() => join(sized("CV1.", "a."), 0), "Invalid invitation");
    expectCode(() => join(sized("CV1.", "a"), 0), "Invalid invitation");
  });
});
