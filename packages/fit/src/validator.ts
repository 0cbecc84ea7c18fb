import { aggregatesOf, type Aggregate } from "./aggregates";
import { decodeMessages, passesIntegrity, type DecodedMessage } from "./decode";
import { fitFail, fitOk, type FitResult } from "./issues";
import { isEnum, type MesgName, type ProfileName } from "./profile";
import { MARKER_NAMESPACE } from "./writer";

export interface FitFileSummary {
  readonly recordCount: number;
  readonly totalElapsedSeconds: number;
  readonly totalTimerSeconds: number;
  readonly ftpWatts: number;
}

const ALLOWED_FIELDS: Readonly<Record<MesgName, ReadonlySet<ProfileName>>> = Object.freeze({
  file_id: new Set<ProfileName>(["type", "manufacturer", "time_created"]),
  zones_target: new Set<ProfileName>(["functional_threshold_power"]),
  session: new Set<ProfileName>([
    "message_index",
    "timestamp",
    "event",
    "event_type",
    "start_time",
    "sport",
    "sub_sport",
    "total_elapsed_time",
    "total_timer_time",
    "avg_heart_rate",
    "max_heart_rate",
    "avg_cadence",
    "max_cadence",
    "avg_power",
    "max_power",
    "first_lap_index",
    "num_laps",
    "trigger",
  ]),
  lap: new Set<ProfileName>([
    "message_index",
    "timestamp",
    "event",
    "event_type",
    "start_time",
    "total_elapsed_time",
    "total_timer_time",
    "sport",
    "lap_trigger",
  ]),
  record: new Set<ProfileName>(["timestamp", "power", "cadence", "heart_rate"]),
  event: new Set<ProfileName>(["timestamp", "event", "event_type", "data", "event_group"]),
  activity: new Set<ProfileName>([
    "timestamp",
    "total_timer_time",
    "num_sessions",
    "type",
    "event",
    "event_type",
  ]),
});

const FORBIDDEN_FIELDS: ReadonlySet<ProfileName> = new Set<ProfileName>([
  "serial_number",
  "product_name",
  "friendly_name",
  "global_id",
  "local_id",
  "name",
  "email",
  "display_name",
  "position_lat",
  "position_long",
  "start_position_lat",
  "start_position_long",
  "end_position_lat",
  "end_position_long",
  "distance",
  "total_distance",
  "speed",
  "avg_speed",
  "max_speed",
]);

const TIMED: ReadonlySet<MesgName> = new Set<MesgName>([
  "session",
  "lap",
  "record",
  "event",
  "activity",
]);
const FIXED_MARKER_CODES = new Set([0x0001, 0x0100, 0x0200, 0x3000, 0x3100, 0x3200]);
const PERCENT_MARKER_HIGH_BYTES = new Set([0x10, 0x11, 0x12]);

type Check = FitResult<never> | null;

function consistency(message: string): FitResult<never> {
  return fitFail("$.bytes", "consistency", message);
}

function timeMs(value: unknown): number | null {
  return value instanceof Date && Number.isFinite(value.getTime()) ? value.getTime() : null;
}

function num(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) ? value : null;
}

function same(a: unknown, b: unknown): boolean {
  const x = num(a);
  const y = num(b);
  return x !== null && y !== null && Math.abs(x - y) < 0.001;
}

function checkAllowList(messages: readonly DecodedMessage[]): Check {
  for (const message of messages) {
    if (message.mesg === null) {
      return fitFail("$.bytes", "privacy", "message type is outside the minimized allowlist");
    }
    const allowed = ALLOWED_FIELDS[message.mesg];
    const names = Object.keys(message.fields) as ProfileName[];
    if (
      message.unknown.length > 0 ||
      names.some((name) => !allowed.has(name) || FORBIDDEN_FIELDS.has(name))
    ) {
      return fitFail(
        "$.bytes",
        "privacy",
        "forbidden identity, location, speed, or distance field",
      );
    }
  }
  return null;
}

function checkOrder(messages: readonly DecodedMessage[]): Check {
  let last = -Infinity;
  let lastRecord = -Infinity;
  for (const message of messages) {
    if (message.mesg === null || !TIMED.has(message.mesg)) continue;
    const at = timeMs(message.fields.timestamp);
    if (at === null) return consistency("timed message is missing a valid timestamp");
    if (at < last) return fitFail("$.bytes", "order", "message timestamps move backwards");
    if (message.mesg === "record") {
      if (at <= lastRecord)
        return fitFail("$.bytes", "order", "record timestamps must increase strictly");
      lastRecord = at;
    }
    last = at;
  }
  return null;
}

function checkMarker(fields: DecodedMessage["fields"]): Check {
  const data = fields.data;
  if (
    !isEnum(fields.event, "user_marker") ||
    !isEnum(fields.event_type, "marker") ||
    fields.event_group !== 1 ||
    typeof data !== "number" ||
    !Number.isInteger(data)
  ) {
    return fitFail("$.bytes", "privacy", "unexpected non-timer event encoding");
  }
  const code = data % 65536;
  const inNamespace =
    Math.floor(data / 65536) === MARKER_NAMESPACE &&
    (FIXED_MARKER_CODES.has(code) || PERCENT_MARKER_HIGH_BYTES.has(code >> 8));
  return inNamespace
    ? null
    : fitFail("$.bytes", "privacy", "marker is outside the Corvanta namespace");
}

/** Timer brackets and, in the same walk, records outside a running timer. */
function checkEventsAndRecords(messages: readonly DecodedMessage[]): Check {
  let running = false;
  let startSeen = false;
  let terminal = false;
  let recordOutside = false;
  for (const message of messages) {
    if (message.mesg === "record" && !running) recordOutside = true;
    if (message.mesg !== "event") continue;
    const fields = message.fields;
    if (!isEnum(fields.event, "timer")) {
      const marker = checkMarker(fields);
      if (marker) return marker;
      continue;
    }
    if (fields.event_group !== 0) return consistency("timer events must use event group 0");
    if (isEnum(fields.event_type, "start")) {
      if (running || terminal) return consistency("timer start is not bracketed by a stop");
      running = true;
      startSeen = true;
    } else if (isEnum(fields.event_type, "stop_all")) {
      if (terminal) return consistency("timer has more than one terminal stop");
      running = false;
      terminal = true;
    } else if (isEnum(fields.event_type, "stop")) {
      if (!running || terminal) return consistency("timer stop has no matching start");
      running = false;
    } else {
      return consistency("unexpected timer event type");
    }
  }
  if (!startSeen || !terminal) return consistency("missing timer start or terminal timer stop");
  if (recordOutside) {
    return fitFail(
      "$.bytes",
      "record-outside-timer",
      "record timestamp falls outside a running timer bracket",
    );
  }
  return null;
}

function aggregateMatches(aggregate: Aggregate | null, avg: unknown, max: unknown): boolean {
  if (aggregate === null) return avg === undefined && max === undefined;
  return same(avg, aggregate.avg) && same(max, aggregate.max);
}

function summarize(messages: readonly DecodedMessage[]): FitResult<FitFileSummary> {
  const of = (name: MesgName) => messages.filter((message) => message.mesg === name);
  const records = of("record");
  const singles = (["file_id", "zones_target", "lap", "session", "activity"] as const).map(of);
  if (singles.some((list) => list.length !== 1) || records.length === 0) {
    return consistency(
      "expected one file_id, zones_target, lap, session, activity and at least one record",
    );
  }
  const [fileId, zones, lap, session, activity] = singles.map((list) => list[0]!.fields);
  const fail = consistency;
  if (!isEnum(fileId!.type, "activity") || !isEnum(fileId!.manufacturer, "development")) {
    return fail("unexpected file identity");
  }
  const ftp = num(zones!.functional_threshold_power);
  if (ftp === null || ftp <= 0) return fail("missing positive FTP");
  if (
    !isEnum(session!.sport, "cycling") ||
    !isEnum(session!.sub_sport, "virtual_activity") ||
    !isEnum(activity!.type, "manual")
  ) {
    return fail("unexpected activity profile");
  }
  const count = records.length;
  const elapsed = num(session!.total_elapsed_time);
  if (!same(session!.total_timer_time, count) || elapsed === null || elapsed < count - 0.001) {
    return fail("record count, timer time, and elapsed time disagree");
  }
  const created = timeMs(fileId!.time_created);
  if (created === null) return fail("expected a valid file creation time");
  for (const summary of [session!, lap!]) {
    if (timeMs(summary.start_time) !== created)
      return fail("start time must equal file_id time_created");
    const end = timeMs(summary.timestamp);
    if (end === null || !same(summary.total_elapsed_time, (end - created) / 1000)) {
      return fail("total elapsed time must equal timestamp minus start time");
    }
  }
  if (
    !same(lap!.total_timer_time, count) ||
    !same(lap!.total_elapsed_time, elapsed) ||
    !same(activity!.total_timer_time, count) ||
    !same(session!.num_laps, 1) ||
    !same(activity!.num_sessions, 1)
  ) {
    return fail("summary totals disagree");
  }
  const activityEnd = timeMs(activity!.timestamp);
  if (activityEnd === null || !same((activityEnd - created) / 1000, elapsed)) {
    return fail("elapsed timestamp mismatch");
  }
  const aggregates = aggregatesOf(
    records.map((record) => ({
      power: num(record.fields.power) ?? undefined,
      cadence: num(record.fields.cadence) ?? undefined,
      heartRate: num(record.fields.heart_rate) ?? undefined,
    })),
  );
  if (!aggregateMatches(aggregates.power, session!.avg_power, session!.max_power)) {
    return fail("power aggregates disagree");
  }
  if (
    !aggregateMatches(aggregates.cadence, session!.avg_cadence, session!.max_cadence) ||
    !aggregateMatches(aggregates.heartRate, session!.avg_heart_rate, session!.max_heart_rate)
  ) {
    return fail("optional aggregates disagree");
  }
  return fitOk(
    Object.freeze({
      recordCount: count,
      totalElapsedSeconds: elapsed,
      totalTimerSeconds: count,
      ftpWatts: ftp,
    }),
  );
}

export function validateFitFile(bytes: unknown): FitResult<FitFileSummary> {
  if (!(bytes instanceof Uint8Array) || bytes.length === 0) {
    return fitFail("$.bytes", "type", "expected non-empty Uint8Array");
  }
  try {
    if (!passesIntegrity(bytes))
      return fitFail("$.bytes", "integrity", "FIT header or CRC check failed");
    const decoded = decodeMessages(bytes, true);
    if (decoded.errorCount > 0)
      return fitFail("$.sdk", "sdk", "Garmin FIT decoder reported errors");
    const failed =
      checkAllowList(decoded.messages) ??
      checkOrder(decoded.messages) ??
      checkEventsAndRecords(decoded.messages);
    if (failed) return failed;
    return summarize(decoded.messages);
  } catch {
    return fitFail("$.sdk", "sdk", "Garmin FIT decoder rejected the file");
  }
}
