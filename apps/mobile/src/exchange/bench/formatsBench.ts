// Prints the costs of the text readers on 1 and 5 MB of ordinary and hostile input, of a plan
// proposal over 365 days, of a year's report and of the quick workouts over the built-in catalog.
// Run: npm run bench:program -w @corvanta/mobile
import { performance } from "node:perf_hooks";
import { base64ToBytes } from "@corvanta/domain";
import { gunzipSync } from "fflate";
import { catalogIndex } from "../../catalog/generated/catalogIndex";
import { indexedSource } from "../../catalog/source";
import { localOptions } from "../../program/options";
import { activities } from "../activities";
import { calendarEntries, calendarFile } from "../calendarFile";
import { elevation } from "../gpx";
import { propose } from "../../program/plan";
import { report } from "../../program/report";
import { initial } from "../../program/schema";
import type { ProgramRide } from "../../program/calendar";

process.env.TZ = "Europe/Madrid";
const MB = 1_000_000;
const RUNS = 5;

function fill(head: string, unit: string, tail: string, length: number): string {
  const body = unit.repeat(Math.ceil((length - head.length - tail.length) / unit.length));
  return head + body.slice(0, Math.max(0, length - head.length - tail.length)) + tail;
}

function gpxOf(length: number): string {
  const head = "<gpx><trk><trkseg>";
  const tail = "</trkseg></trk></gpx>";
  const parts: string[] = [];
  let size = head.length + tail.length;
  for (let i = 0; ; i += 1) {
    const point = `<trkpt lat="${(45 + i * 0.0001).toFixed(5)}" lon="7.00000"><ele>${(100 + (i % 50)).toFixed(1)}</ele><time>2025-03-30T10:00:00Z</time></trkpt>\n`;
    if (size + point.length > length) break;
    parts.push(point);
    size += point.length;
  }
  return head + parts.join("") + tail;
}

function tcxOf(length: number): string {
  const lap =
    "<Lap><TotalTimeSeconds>600</TotalTimeSeconds><Track><Trackpoint><Time>2025-03-30T10:00:00Z</Time></Trackpoint></Track></Lap>";
  const activity = `<Activity Sport="Biking"><Id>2025-03-30T10:00:00Z</Id>${lap.repeat(20)}</Activity>`;
  return fill(
    "<TrainingCenterDatabase><Activities>",
    activity,
    "</Activities></TrainingCenterDatabase>",
    length,
  );
}

const attempt = (run: () => unknown): string => {
  try {
    run();
    return "read";
  } catch (error) {
    return (error as Error).message;
  }
};

function measure(label: string, text: string, run: (text: string) => unknown): void {
  const outcome = attempt(() => run(text));
  const times: number[] = [];
  for (let i = 0; i < RUNS; i += 1) {
    const start = performance.now();
    attempt(() => run(text));
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  const heap = process.memoryUsage().heapUsed / MB;
  console.log(
    `${label.padEnd(44)} ${(text.length / MB).toFixed(1)} MB  median ${times[RUNS >> 1]!.toFixed(1)} ms  worst ${times.at(-1)!.toFixed(1)} ms  heap ${heap.toFixed(0)} MB  → ${outcome}`,
  );
}

const version = (n: number) => `01890a5d-ac96-7bbb-8bcc-${String(n).padStart(12, "0")}`;
const bookings = Array.from({ length: 366 }, (_, i) => ({
  day: `2025-${String(1 + (i % 12)).padStart(2, "0")}-${String(1 + (i % 28)).padStart(2, "0")}`,
  version: version(i),
  source: "manual" as const,
}));

for (const size of [MB, 5 * MB]) {
  measure("GPX elevation", gpxOf(size), elevation);
  measure("GPX unclosed points", fill("<gpx>", "<trkpt lat='1' lon='1' ", "", size), elevation);
  measure("GPX blanks after lat=", fill("<gpx><trkpt lat=", " ", "", size), elevation);
  measure("TCX activities", tcxOf(size), (t) => activities(t, "Strava"));
  measure("TCX unclosed Activity tags", fill("<", "<Activity ", "", size), (t) =>
    activities(t, "Strava"),
  );
  measure("CSV activities", fill("date,minutes\n", "2025-03-24,60\n", "", size), (t) =>
    activities(t, "Strava"),
  );
  measure(
    "ICS one SUMMARY line",
    fill("BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20250330\r\nSUMMARY:Corvanta ", "x", "", size),
    calendarEntries,
  );
  measure("ICS many events", fill("", "BEGIN:VEVENT\r\nEND:VEVENT\r\n", "", size), calendarEntries);
}
measure("ICS 366 bookings", calendarFile(bookings, Date.now()), calendarEntries);

const rides: ProgramRide[] = Array.from({ length: 3000 }, (_, i) => ({
  rideId: `01890a5d-ac96-7aaa-8bcc-${String(i).padStart(12, "0")}`,
  workoutVersionId: version(i % 40),
  startedAt: new Date(Date.UTC(2024, 0, 1) + i * 3 * 3_600_000).toISOString(),
  activeSeconds: 3600,
  plannedSeconds: 3600,
  ftpWatts: 250,
  tss: 60,
}));
const reviews = new Map(
  rides.map((ride, i) => [
    ride.rideId,
    {
      rpe: i % 10,
      summary: {
        best: [5, 60, 300, 1200].map((seconds) => ({ seconds, watts: 200 + (i % 300), start: 0 })),
        valid: 3600,
      },
    },
  ]),
);
const candidates = Array.from({ length: 30 }, (_, i) => ({
  versionId: version(i),
  preview: { durationSeconds: (20 + i * 3) * 60, plannedIntensityFactor: 0.55 + i * 0.012 },
}));
const program = { ...initial, availability: [60, 60, 60, 60, 60, 120, 120], event: "2025-12-31" };

function timed(label: string, run: () => unknown): void {
  run();
  const times: number[] = [];
  for (let i = 0; i < 20; i += 1) {
    const start = performance.now();
    run();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  console.log(
    `${label.padEnd(44)} median ${times[10]!.toFixed(2)} ms  worst ${times.at(-1)!.toFixed(2)} ms`,
  );
}

timed("propose 365 days, 30 candidates, 1,000 rides", () =>
  propose(program, candidates, rides.slice(0, 1000), reviews, "2025-01-01"),
);
timed("report 365 days over 3,000 rides", () => report(rides, [], reviews, "2024-12-31", 365));

// The home screen's quick workouts over the built-in catalog without downloads: the first call
// learns every candidate's usability, a later one reads the memo.
const built = indexedSource(
  JSON.parse(new TextDecoder().decode(gunzipSync(base64ToBytes(catalogIndex.gzip)))) as unknown,
  () => null,
);
if (!built.ok) throw new Error(built.refusal);
const catalog = built.source;
const previews = catalog.listPreviews();
const catalogRides = rides.slice(0, 1000).map((ride, i) => ({
  ...ride,
  workoutVersionId: previews[i % previews.length]!.versionId,
}));
for (const label of ["first", "memoized"]) {
  const start = performance.now();
  const options = await localOptions(catalog, catalogRides);
  console.log(
    `${`localOptions ${label}, ${previews.length} previews, 1,000 rides`.padEnd(44)} ${(performance.now() - start).toFixed(2)} ms  → ${options.suggestions.length} suggestions, ${options.recent.length} recent`,
  );
}
