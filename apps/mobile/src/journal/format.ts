import {
  ENGINE_BARE_JOURNAL_EVENTS,
  ENGINE_JOURNAL_EVENTS,
  err,
  issue,
  isPlainRecord,
  ok,
  rideRecordingIdParser,
  type JournalEventEffect,
  type JournalSampleEffect,
  type Result,
  type RideOutcome,
  type Validator,
} from "@corvanta/domain";

export const JOURNAL_FILENAME = "journal.ndjson";
export const JOURNAL_TEMP = /^\.journal\.ndjson\.tmp-(\d+)-[0-9a-f]+(?:-\d+)?$/;
export const HEADER_DOCUMENT = "recording-header";
export const CHECKPOINT_DOCUMENT = "recording-checkpoint";
export const JOURNAL_SCHEMA_VERSION = 1;
export const CHECKPOINT_INTERVAL_MS = 10000;
export const JOURNAL_START_RESERVE_BYTES = 33554432;
export const JOURNAL_SAMPLE_NUMERIC_FIELDS = Object.freeze([
  "workoutTick",
  "activeSecondOrdinal",
  "targetWatts",
  "intensityPercent",
  "receiptMonotonicMs",
  "powerWatts",
  "cadenceRpm",
  "heartRateBpm",
] as const);
export const JOURNAL_PLAIN_EVENTS = ENGINE_BARE_JOURNAL_EVENTS;

export type JournalEffect = JournalSampleEffect | JournalEventEffect;

export interface JournalEntry {
  readonly seq: number;
  readonly wallMs: number;
  readonly effect: JournalEffect;
}

export interface ReleaseInfo {
  readonly variant: string;
  readonly releaseChannel: string;
  readonly appVersion: string;
  readonly runtimeVersion: string;
}

export interface RecordingHeader {
  readonly recordingId: string;
  readonly journalSchemaVersion: 1;
  readonly contentHash: string;
  readonly ftpWatts: number;
  readonly assessment: boolean;
  readonly startedAtWallMs: number;
  readonly release: ReleaseInfo;
  readonly deviceCapabilities: unknown;
  readonly initialSnapshot: unknown;
}

export interface RecordingCheckpoint {
  readonly journalSeq: number;
  readonly snapshot: unknown;
}

const OPTIONAL_SAMPLE_KEYS = [
  "powerWatts",
  "cadenceRpm",
  "heartRateBpm",
  "receiptMonotonicMs",
] as const;
const PERCENT_EVENTS = new Set([
  "intensity-changed",
  "intensity-lock-engaged",
  "intensity-lock-released",
]);
const PLAIN = new Set<string>(JOURNAL_PLAIN_EVENTS);

/** The journal line of one entry, keys in their written order. */
export function serializeJournalLine(entry: JournalEntry): string {
  return `${JSON.stringify({ seq: entry.seq, wallMs: entry.wallMs, effect: orderedEffect(entry.effect) })}\n`;
}

function orderedEffect(effect: JournalEffect): Record<string, unknown> {
  if (effect.kind === "journalSample") {
    const out: Record<string, unknown> = {
      kind: effect.kind,
      workoutTick: effect.workoutTick,
      activeSecondOrdinal: effect.activeSecondOrdinal,
    };
    for (const key of OPTIONAL_SAMPLE_KEYS) if (effect[key] !== undefined) out[key] = effect[key];
    out.targetWatts = effect.targetWatts;
    out.intensityPercent = effect.intensityPercent;
    out.ergOn = effect.ergOn;
    return out;
  }
  const out: Record<string, unknown> = { kind: effect.kind, event: effect.event };
  for (const key of ["percent", "watts", "activeSeconds", "outcome"]) {
    const value = (effect as unknown as Record<string, unknown>)[key];
    if (value !== undefined) out[key] = value;
  }
  return out;
}

type Fail = Result<never>;
const fail = (path: string, code: Parameters<typeof issue>[1], message: string): Fail =>
  err([issue(path, code, message)]);

function unexpectedKey(
  value: Record<string, unknown>,
  allowed: readonly string[],
  path: string,
): Fail | null {
  const extra = Object.keys(value).find((key) => !allowed.includes(key));
  return extra === undefined ? null : fail(`${path}.${extra}`, "unexpected-key", "unexpected key");
}

function finiteAt(value: unknown, path: string, integerMin?: number): Fail | null {
  if (value === undefined) return fail(path, "missing", "required value is missing");
  if (typeof value !== "number") return fail(path, "type", "expected a number");
  if (!Number.isFinite(value)) return fail(path, "non-finite", "expected a finite number");
  if (integerMin !== undefined && (!Number.isInteger(value) || value < integerMin)) {
    return fail(path, "range", `expected an integer >= ${integerMin}`);
  }
  return null;
}

function parseSample(value: Record<string, unknown>, path: string): Result<JournalSampleEffect> {
  const extra = unexpectedKey(
    value,
    [
      "kind",
      "workoutTick",
      "activeSecondOrdinal",
      ...OPTIONAL_SAMPLE_KEYS,
      "targetWatts",
      "intensityPercent",
      "ergOn",
    ],
    path,
  );
  if (extra) return extra;
  for (const key of ["workoutTick", "activeSecondOrdinal"]) {
    const bad = finiteAt(value[key], `${path}.${key}`, 0);
    if (bad) return bad;
  }
  for (const key of ["targetWatts", "intensityPercent"]) {
    const bad = finiteAt(value[key], `${path}.${key}`);
    if (bad) return bad;
  }
  for (const key of OPTIONAL_SAMPLE_KEYS) {
    if (value[key] === undefined) continue;
    const bad = finiteAt(value[key], `${path}.${key}`);
    if (bad) return bad;
  }
  if (typeof value.ergOn !== "boolean") return fail(`${path}.ergOn`, "type", "expected a boolean");
  return ok(
    Object.freeze(
      orderedEffect(value as unknown as JournalSampleEffect),
    ) as unknown as JournalSampleEffect,
  );
}

function parseEvent(value: Record<string, unknown>, path: string): Result<JournalEventEffect> {
  const event = value.event;
  if (typeof event !== "string" || !(ENGINE_JOURNAL_EVENTS as readonly string[]).includes(event)) {
    return fail(`${path}.event`, "unknown-status", "unknown journal event");
  }
  let payload: string | null = null;
  if (PERCENT_EVENTS.has(event)) payload = "percent";
  else if (event === "target-changed") payload = "watts";
  else if (event === "jumped") payload = "activeSeconds";
  else if (event === "ended") payload = "outcome";
  else if (!PLAIN.has(event))
    return fail(`${path}.event`, "unknown-status", "unknown journal event");
  const extra = unexpectedKey(
    value,
    payload === null ? ["kind", "event"] : ["kind", "event", payload],
    path,
  );
  if (extra) return extra;
  if (payload === "outcome") {
    if (value.outcome !== "completed" && value.outcome !== "ended_early") {
      return fail(`${path}.outcome`, "unknown-status", "expected a ride outcome");
    }
  } else if (payload !== null) {
    const bad = finiteAt(
      value[payload],
      `${path}.${payload}`,
      payload === "activeSeconds" ? 0 : undefined,
    );
    if (bad) return bad;
  }
  return ok(
    Object.freeze(
      orderedEffect(value as unknown as JournalEventEffect),
    ) as unknown as JournalEventEffect,
  );
}

export function parseJournalEntry(value: unknown): Result<JournalEntry> {
  if (!isPlainRecord(value)) return fail("$", "type", "expected an object");
  const extra = unexpectedKey(value, ["seq", "wallMs", "effect"], "$");
  if (extra) return extra;
  const badSeq = finiteAt(value.seq, "$.seq", 1);
  if (badSeq) return badSeq;
  const badWall = finiteAt(value.wallMs, "$.wallMs");
  if (badWall) return badWall;
  const effect = value.effect;
  if (!isPlainRecord(effect)) return fail("$.effect", "type", "expected an object");
  const parsed: Result<JournalEffect> =
    effect.kind === "journalSample"
      ? parseSample(effect, "$.effect")
      : effect.kind === "journalEvent"
        ? parseEvent(effect, "$.effect")
        : fail("$.effect.kind", "unknown-status", "unknown journal effect");
  if (!parsed.ok) return parsed;
  return ok(
    Object.freeze({
      seq: value.seq as number,
      wallMs: value.wallMs as number,
      effect: parsed.value,
    }),
  );
}

/** Parses one line's text (without its newline). */
export function parseJournalLine(text: string): Result<JournalEntry> {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return fail("$", "format", "expected one JSON journal object");
  }
  return parseJournalEntry(value);
}

export interface ParsedJournalText {
  readonly lines: readonly JournalEntry[];
  readonly goodByteLength: number;
  readonly corruptFrom: number | null;
}

const utf8 = new TextEncoder();

/** The good prefix of a journal: complete, valid lines numbered 1, 2, 3, ... */
export function parseJournalText(text: string): ParsedJournalText {
  const lines: JournalEntry[] = [];
  let at = 0;
  let bytes = 0;
  while (at < text.length) {
    const end = text.indexOf("\n", at);
    if (end < 0) break;
    const line = text.slice(at, end);
    if (line.length === 0) break;
    const parsed = parseJournalLine(line);
    if (!parsed.ok || parsed.value.seq !== lines.length + 1) break;
    lines.push(parsed.value);
    bytes += utf8.encode(line).length + 1;
    at = end + 1;
  }
  return Object.freeze({
    lines: Object.freeze(lines),
    goodByteLength: bytes,
    corruptFrom: at < text.length ? bytes : null,
  });
}

/** The last active second whose sample survives every later backward jump, or -1. */
export function durableActiveSecondOf(entries: readonly JournalEntry[]): number {
  let limit = Infinity;
  for (let i = entries.length - 1; i >= 0; i -= 1) {
    const effect = entries[i]!.effect;
    if (effect.kind === "journalEvent") {
      if (effect.event === "jumped")
        limit = Math.min(limit, (effect as { activeSeconds: number }).activeSeconds);
    } else if (effect.activeSecondOrdinal < limit) {
      return effect.activeSecondOrdinal;
    }
  }
  return -1;
}

/** The outcome of a closing "ended" event, or null. */
export function endedOutcomeOf(entries: readonly JournalEntry[]): RideOutcome | null {
  const effect = entries.at(-1)?.effect;
  return effect?.kind === "journalEvent" && effect.event === "ended"
    ? (effect as { outcome: RideOutcome }).outcome
    : null;
}

/** Whether the journal closes with a "discarded" event. */
export function discardedTailOf(entries: readonly JournalEntry[]): boolean {
  const effect = entries.at(-1)?.effect;
  return effect?.kind === "journalEvent" && effect.event === "discarded";
}

const nonEmptyText = (value: unknown) => typeof value === "string" && value.length > 0;

export const headerParser: Validator<RecordingHeader> = (value, path) => {
  if (!isPlainRecord(value)) return fail(path, "type", "expected an object");
  const keys = [
    "recordingId",
    "journalSchemaVersion",
    "contentHash",
    "ftpWatts",
    "assessment",
    "startedAtWallMs",
    "release",
    "deviceCapabilities",
    "initialSnapshot",
  ];
  const extra = unexpectedKey(value, keys, path);
  if (extra) return extra;
  const missing = keys.find((key) => !Object.hasOwn(value, key));
  if (missing) return fail(`${path}.${missing}`, "missing", "required value is missing");
  const id = rideRecordingIdParser(value.recordingId, `${path}.recordingId`);
  if (!id.ok) return id;
  if (value.journalSchemaVersion !== JOURNAL_SCHEMA_VERSION) {
    return fail(`${path}.journalSchemaVersion`, "unknown-version", "unsupported journal schema");
  }
  if (typeof value.contentHash !== "string" || !/^[0-9a-f]{64}$/.test(value.contentHash)) {
    return fail(`${path}.contentHash`, "format", "expected a SHA-256 digest");
  }
  if (
    typeof value.ftpWatts !== "number" ||
    !Number.isFinite(value.ftpWatts) ||
    value.ftpWatts <= 0
  ) {
    return fail(`${path}.ftpWatts`, "range", "expected a positive number");
  }
  if (typeof value.assessment !== "boolean")
    return fail(`${path}.assessment`, "type", "expected a boolean");
  const badStart = finiteAt(value.startedAtWallMs, `${path}.startedAtWallMs`);
  if (badStart) return badStart;
  const release = value.release;
  const releaseKeys = ["variant", "releaseChannel", "appVersion", "runtimeVersion"];
  if (
    !isPlainRecord(release) ||
    Object.keys(release).length !== releaseKeys.length ||
    !releaseKeys.every((key) => nonEmptyText(release[key]))
  ) {
    return fail(`${path}.release`, "format", "expected release information");
  }
  return ok(value as unknown as RecordingHeader);
};

export const checkpointEnvelopeParser: Validator<RecordingCheckpoint> = (value, path) => {
  if (!isPlainRecord(value)) return fail(path, "type", "expected an object");
  const extra = unexpectedKey(value, ["journalSeq", "snapshot"], path);
  if (extra) return extra;
  const bad = finiteAt(value.journalSeq, `${path}.journalSeq`, 0);
  if (bad) return bad;
  if (!Object.hasOwn(value, "snapshot"))
    return fail(`${path}.snapshot`, "missing", "required value is missing");
  return ok(value as unknown as RecordingCheckpoint);
};
