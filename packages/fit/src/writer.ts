import { Encoder } from "@garmin/fitsdk";
import { ENGINE_JOURNAL_EVENTS, RIDE_OUTCOMES, type RideOutcome } from "@corvanta/domain";
import { fitFail, fitOk, type FitResult } from "./issues";
import {
  FIT_EPOCH_MS,
  FIT_MAX_DATE_TIME_SECONDS,
  FIT_MAX_ELAPSED_SECONDS,
  writeMessage,
} from "./profile";
import { aggregatesOf } from "./aggregates";

export const MARKER_NAMESPACE = 0x4356;

const FIXED_MARKERS: Readonly<Record<string, number>> = Object.freeze({
  "ride-started": 0x0001,
  "erg-off": 0x0100,
  "erg-on": 0x0200,
  "control-lost": 0x3000,
  "control-regained": 0x3100,
  "resumed-from-snapshot": 0x3200,
});
const PERCENT_MARKERS: Readonly<Record<string, number>> = Object.freeze({
  "intensity-changed": 0x1000,
  "intensity-lock-engaged": 0x1100,
  "intensity-lock-released": 0x1200,
});

export interface FitWriterInit {
  readonly startedAtWallMs: number;
  readonly ftpWatts: number;
  readonly sha256: (bytes: Uint8Array) => string;
}

export interface FitWriterEntry {
  readonly kind: "sample" | "event";
  readonly elapsedSecondOrdinal: number;
  readonly value: Readonly<Record<string, unknown>>;
}

export interface FitWriterCheckpoint {
  readonly schemaVersion: 1;
  readonly startedAtWallMs: number;
  readonly ftpWatts: number;
  readonly entries: readonly FitWriterEntry[];
  readonly checksum: string;
}

export interface FitEncoding {
  readonly bytes: Uint8Array;
  readonly byteCount: number;
  readonly sha256: string;
}

export interface FitWriter {
  appendSample(sample: unknown, elapsedSecondOrdinal?: number): FitResult<null>;
  appendEvent(event: unknown, elapsedSecondOrdinal?: number): FitResult<null>;
  checkpoint(): FitResult<FitWriterCheckpoint>;
  restore(checkpoint: unknown): FitResult<null>;
  finalize(outcome: unknown): FitResult<FitEncoding>;
}

const SAMPLE_KEYS = new Set([
  "kind",
  "workoutTick",
  "activeSecondOrdinal",
  "powerWatts",
  "cadenceRpm",
  "heartRateBpm",
  "receiptMonotonicMs",
  "targetWatts",
  "intensityPercent",
  "ergOn",
]);
const CHECKPOINT_KEYS = ["schemaVersion", "startedAtWallMs", "ftpWatts", "entries", "checksum"];
const ENTRY_KEYS = ["kind", "elapsedSecondOrdinal", "value"];
const SHA256_HEX = /^[0-9a-f]{64}$/;

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function isIntegerIn(value: unknown, min: number, max: number): value is number {
  return typeof value === "number" && Number.isInteger(value) && value >= min && value <= max;
}

function hasExactKeys(value: Record<string, unknown>, keys: readonly string[]): boolean {
  const own = Object.keys(value);
  return own.length === keys.length && keys.every((key) => Object.hasOwn(value, key));
}

function withinDateTime(ms: number): boolean {
  return ms >= FIT_EPOCH_MS && (ms - FIT_EPOCH_MS) / 1000 <= FIT_MAX_DATE_TIME_SECONDS;
}

/** Whether the writer accepts `ms` as a ride's start: whole milliseconds FIT can date. */
export function isFitStartInstant(ms: unknown): ms is number {
  return typeof ms === "number" && Number.isSafeInteger(ms) && withinDateTime(ms);
}

const SAMPLE_RANGES: readonly (readonly [string, number, number, string, boolean])[] = [
  ["workoutTick", 0, 4294967295, "expected a uint32", true],
  ["powerWatts", 0, 65534, "expected a FIT uint16", false],
  ["cadenceRpm", 0, 254, "expected a FIT uint8", false],
  ["heartRateBpm", 0, 254, "expected a FIT uint8", false],
];

// The lap and session store the elapsed time in a uint32 of milliseconds, which the encoder would
// wrap silently.
function elapsedOutOfRange(): FitResult<null> {
  return fitFail(
    "$.elapsedSecondOrdinal",
    "range",
    "elapsed time exceeds the FIT total_elapsed_time range",
  );
}

function checkSampleValues(sample: Record<string, unknown>): FitResult<null> {
  for (const [key, min, max, message, required] of SAMPLE_RANGES) {
    if (!required && sample[key] === undefined) continue;
    if (!isIntegerIn(sample[key], min, max)) return fitFail(`$.sample.${key}`, "range", message);
  }
  const receipt = sample.receiptMonotonicMs;
  if (
    receipt !== undefined &&
    !(typeof receipt === "number" && Number.isFinite(receipt) && receipt >= 0)
  ) {
    return fitFail("$.sample.receiptMonotonicMs", "range", "expected a non-negative finite value");
  }
  if (!isIntegerIn(sample.targetWatts, 0, 65534)) {
    return fitFail("$.sample.targetWatts", "range", "expected a FIT uint16");
  }
  if (!isIntegerIn(sample.intensityPercent, 0, 65535)) {
    return fitFail("$.sample.intensityPercent", "range", "expected a uint16");
  }
  if (typeof sample.ergOn !== "boolean")
    return fitFail("$.sample.ergOn", "type", "expected a boolean");
  return fitOk(null);
}

function checkEventValue(event: unknown): FitResult<null> {
  if (
    !isRecord(event) ||
    event.kind !== "journalEvent" ||
    !(ENGINE_JOURNAL_EVENTS as readonly unknown[]).includes(event.event)
  ) {
    return fitFail("$.event", "type", "expected a known journal event");
  }
  const name = event.event as string;
  let payload: string | null = null;
  if (name in PERCENT_MARKERS) {
    payload = "percent";
    if (!isIntegerIn(event.percent, 0, 255))
      return fitFail("$.event.percent", "range", "expected a uint8");
  } else if (name === "target-changed") {
    payload = "watts";
    if (!isIntegerIn(event.watts, 0, 65534))
      return fitFail("$.event.watts", "range", "expected a FIT uint16");
  } else if (name === "jumped") {
    payload = "activeSeconds";
    if (!isIntegerIn(event.activeSeconds, 0, 4294967294)) {
      return fitFail("$.event.activeSeconds", "range", "expected a count");
    }
  } else if (name === "ended") {
    payload = "outcome";
    if (!(RIDE_OUTCOMES as readonly unknown[]).includes(event.outcome)) {
      return fitFail("$.event.outcome", "type", "expected a ride outcome");
    }
  }
  const allowed = payload === null ? ["kind", "event"] : ["kind", "event", payload];
  if (Object.keys(event).some((key) => !allowed.includes(key))) {
    return fitFail("$.event", "privacy", "unexpected event field");
  }
  return fitOk(null);
}

function markerCodeOf(event: Record<string, unknown>): number | null {
  const name = event.event as string;
  const fixed = FIXED_MARKERS[name];
  if (fixed !== undefined) return fixed;
  const base = PERCENT_MARKERS[name];
  return base === undefined ? null : base + (event.percent as number);
}

interface WriterState {
  entries: FitWriterEntry[];
  finalized: boolean;
  terminal: null | "discarded" | RideOutcome;
  nextActiveOrdinal: number;
  lastElapsedOrdinal: number;
  timerRunning: boolean;
}

function freshState(): WriterState {
  return {
    entries: [],
    finalized: false,
    terminal: null,
    nextActiveOrdinal: 0,
    lastElapsedOrdinal: 0,
    timerRunning: false,
  };
}

function checksumText(fields: Omit<FitWriterCheckpoint, "checksum">): string {
  return JSON.stringify({
    schemaVersion: fields.schemaVersion,
    startedAtWallMs: fields.startedAtWallMs,
    ftpWatts: fields.ftpWatts,
    entries: fields.entries,
  });
}

function isWriterEntry(value: unknown): value is FitWriterEntry {
  return (
    isRecord(value) &&
    hasExactKeys(value, ENTRY_KEYS) &&
    (value.kind === "sample" || value.kind === "event") &&
    typeof value.elapsedSecondOrdinal === "number" &&
    isRecord(value.value)
  );
}

export function createFitWriter(init: unknown): FitResult<FitWriter> {
  if (
    !isRecord(init) ||
    Object.keys(init).some((key) => !["startedAtWallMs", "ftpWatts", "sha256"].includes(key))
  ) {
    return fitFail("$.init", "privacy", "unexpected initialization field");
  }
  const { startedAtWallMs, ftpWatts, sha256 } = init;
  if (!isFitStartInstant(startedAtWallMs)) {
    return fitFail(
      "$.startedAtWallMs",
      "range",
      "expected an integral millisecond timestamp representable by FIT",
    );
  }
  if (!isIntegerIn(ftpWatts, 1, 65534))
    return fitFail("$.ftpWatts", "range", "expected 1..65534 watts");
  if (typeof sha256 !== "function") return fitFail("$.sha256", "type", "expected a hash function");
  const hash = sha256 as (bytes: Uint8Array) => string;
  let state = freshState();

  const refusedState = (): FitResult<null> | null => {
    if (state.finalized) return fitFail("$.state", "state", "writer is already finalized");
    if (state.terminal !== null)
      return fitFail("$.state", "state", `writer is terminal (${state.terminal})`);
    return null;
  };
  const dateOf = (ordinal: number): Date => new Date(startedAtWallMs + 1000 * ordinal);

  const appendSample = (sample: unknown, elapsedSecondOrdinal?: number): FitResult<null> => {
    const refused = refusedState();
    if (refused) return refused;
    if (!isRecord(sample) || sample.kind !== "journalSample") {
      return fitFail("$.sample.kind", "type", "expected 'journalSample'");
    }
    if (Object.keys(sample).some((key) => !SAMPLE_KEYS.has(key))) {
      return fitFail("$.sample", "privacy", "unexpected sample field");
    }
    if (sample.activeSecondOrdinal !== state.nextActiveOrdinal) {
      return fitFail(
        "$.sample.activeSecondOrdinal",
        "order",
        `expected strict ordinal ${state.nextActiveOrdinal}`,
      );
    }
    const values = checkSampleValues(sample);
    if (!values.ok) return values;
    if (!state.timerRunning) {
      return fitFail(
        "$.sample.activeSecondOrdinal",
        "timer-stopped",
        `cannot append sample ordinal ${state.nextActiveOrdinal} while the timer is stopped`,
      );
    }
    const ordinal = elapsedSecondOrdinal ?? state.nextActiveOrdinal + 1;
    if (!Number.isSafeInteger(ordinal) || ordinal < 0) {
      return fitFail("$.elapsedSecondOrdinal", "range", "expected a non-negative integer");
    }
    if (ordinal <= state.lastElapsedOrdinal) {
      return fitFail(
        "$.elapsedSecondOrdinal",
        "order",
        "sample elapsed ordinals must increase strictly",
      );
    }
    if (!withinDateTime(startedAtWallMs + 1000 * ordinal)) {
      return fitFail(
        "$.elapsedSecondOrdinal",
        "range",
        "derived sample timestamp exceeds the FIT date_time range",
      );
    }
    if (ordinal > FIT_MAX_ELAPSED_SECONDS) return elapsedOutOfRange();
    state.entries.push(
      Object.freeze({
        kind: "sample",
        elapsedSecondOrdinal: ordinal,
        value: Object.freeze({ ...sample }),
      }),
    );
    state.nextActiveOrdinal += 1;
    state.lastElapsedOrdinal = ordinal;
    return fitOk(null);
  };

  const appendEvent = (event: unknown, elapsedSecondOrdinal?: number): FitResult<null> => {
    const refused = refusedState();
    if (refused) return refused;
    const checked = checkEventValue(event);
    if (!checked.ok) return checked;
    const value = event as Record<string, unknown>;
    const ordinal = elapsedSecondOrdinal ?? state.lastElapsedOrdinal;
    if (!Number.isSafeInteger(ordinal) || ordinal < 0) {
      return fitFail("$.elapsedSecondOrdinal", "range", "expected a non-negative integer");
    }
    if (ordinal < state.lastElapsedOrdinal) {
      return fitFail("$.elapsedSecondOrdinal", "order", "elapsed ordinals must not move backwards");
    }
    if (!withinDateTime(startedAtWallMs + 1000 * ordinal)) {
      return fitFail(
        "$.elapsedSecondOrdinal",
        "range",
        "derived event timestamp exceeds the FIT date_time range",
      );
    }
    if (ordinal > FIT_MAX_ELAPSED_SECONDS) return elapsedOutOfRange();
    state.entries.push(
      Object.freeze({
        kind: "event",
        elapsedSecondOrdinal: ordinal,
        value: Object.freeze({ ...value }),
      }),
    );
    state.lastElapsedOrdinal = ordinal;
    switch (value.event) {
      case "countdown-finished":
      case "resumed":
        state.timerRunning = true;
        break;
      case "paused":
      case "control-lost":
      case "reconnect-started":
        state.timerRunning = false;
        break;
      case "discarded":
        state.terminal = "discarded";
        break;
      case "ended":
        state.terminal = value.outcome as RideOutcome;
        break;
    }
    return fitOk(null);
  };

  const checkpoint = (): FitResult<FitWriterCheckpoint> => {
    if (state.finalized) return fitFail("$.state", "state", "writer is already finalized");
    const fields = {
      schemaVersion: 1 as const,
      startedAtWallMs,
      ftpWatts,
      entries: Object.freeze([...state.entries]),
    };
    let checksum: unknown;
    try {
      checksum = hash(new TextEncoder().encode(checksumText(fields)));
    } catch {
      return fitFail("$.checksum", "checksum", "hash function failed");
    }
    if (typeof checksum !== "string" || !SHA256_HEX.test(checksum)) {
      return fitFail("$.checksum", "checksum", "expected lowercase SHA-256 hex");
    }
    return fitOk(Object.freeze({ ...fields, checksum }));
  };

  const restore = (value: unknown): FitResult<null> => {
    if (state.finalized || state.terminal !== null || state.entries.length > 0) {
      return fitFail("$.state", "state", "restore requires a fresh empty writer");
    }
    if (!isRecord(value) || !hasExactKeys(value, CHECKPOINT_KEYS)) {
      return fitFail("$.checkpoint", "privacy", "unexpected checkpoint field");
    }
    if (value.schemaVersion !== 1)
      return fitFail("$.checkpoint.schemaVersion", "type", "unsupported checkpoint");
    if (!Array.isArray(value.entries) || !value.entries.every(isWriterEntry)) {
      return fitFail("$.checkpoint.entries", "type", "expected valid writer entries");
    }
    if (typeof value.startedAtWallMs !== "number" || typeof value.ftpWatts !== "number") {
      return fitFail("$.checkpoint", "type", "invalid initialization fields");
    }
    if (value.startedAtWallMs !== startedAtWallMs || value.ftpWatts !== ftpWatts) {
      return fitFail("$.checkpoint", "state", "checkpoint initialization mismatch");
    }
    const entries = value.entries as FitWriterEntry[];
    let expected: unknown;
    try {
      expected = hash(
        new TextEncoder().encode(
          checksumText({ schemaVersion: 1, startedAtWallMs, ftpWatts, entries }),
        ),
      );
    } catch {
      return fitFail("$.checkpoint.checksum", "checksum", "hash function failed");
    }
    if (expected !== value.checksum)
      return fitFail("$.checkpoint.checksum", "checksum", "checksum mismatch");
    for (const entry of entries) {
      const appended =
        entry.kind === "sample"
          ? appendSample(entry.value, entry.elapsedSecondOrdinal)
          : appendEvent(entry.value, entry.elapsedSecondOrdinal);
      if (!appended.ok) {
        state = freshState();
        return appended;
      }
    }
    return fitOk(null);
  };

  const finalize = (outcome: unknown): FitResult<FitEncoding> => {
    if (state.finalized) return fitFail("$.state", "state", "writer is already finalized");
    if (state.terminal === "discarded")
      return fitFail("$.state", "state", "writer is terminal (discarded)");
    if (!(RIDE_OUTCOMES as readonly unknown[]).includes(outcome)) {
      return fitFail("$.outcome", "type", "expected a ride outcome");
    }
    const samples = state.entries.filter((entry) => entry.kind === "sample");
    if (samples.length === 0)
      return fitFail("$.entries", "state", "cannot finalize without samples");
    const timerStarts = state.entries.some(
      (entry) =>
        entry.kind === "event" &&
        (entry.value.event === "countdown-finished" || entry.value.event === "resumed"),
    );
    if (!timerStarts) return fitFail("$.entries", "state", "cannot finalize without timer start");
    if (state.terminal !== outcome) {
      return fitFail(
        "$.outcome",
        "state",
        "finalize outcome must match the terminal journal event",
      );
    }
    if (!withinDateTime(startedAtWallMs + 1000 * state.lastElapsedOrdinal)) {
      return fitFail(
        "$.elapsedSecondOrdinal",
        "range",
        "final timestamp exceeds the FIT date_time range",
      );
    }
    let bytes: Uint8Array;
    try {
      bytes = encode(state.entries, samples.length, state.lastElapsedOrdinal, dateOf, ftpWatts);
    } catch {
      return fitFail("$.sdk", "sdk", "Garmin FIT encoding failed");
    }
    let digest: string;
    try {
      digest = hash(bytes);
    } catch {
      return fitFail("$.sha256", "checksum", "hash function failed");
    }
    state.finalized = true;
    return fitOk(Object.freeze({ bytes, byteCount: bytes.length, sha256: digest }));
  };

  return fitOk(Object.freeze({ appendSample, appendEvent, checkpoint, restore, finalize }));
}

function encode(
  entries: readonly FitWriterEntry[],
  sampleCount: number,
  endOrdinal: number,
  dateOf: (ordinal: number) => Date,
  ftpWatts: number,
): Uint8Array {
  const encoder = new Encoder();
  const t0 = dateOf(0);
  const tEnd = dateOf(endOrdinal);
  writeMessage(encoder, "file_id", {
    type: "activity",
    manufacturer: "development",
    time_created: t0,
  });
  writeMessage(encoder, "zones_target", { functional_threshold_power: ftpWatts });
  let started = false;
  for (const entry of entries) {
    const timestamp = dateOf(entry.elapsedSecondOrdinal);
    const value = entry.value;
    if (entry.kind === "sample") {
      writeMessage(encoder, "record", {
        timestamp,
        ...(value.powerWatts !== undefined ? { power: value.powerWatts } : {}),
        ...(value.cadenceRpm !== undefined ? { cadence: value.cadenceRpm } : {}),
        ...(value.heartRateBpm !== undefined ? { heart_rate: value.heartRateBpm } : {}),
      });
      continue;
    }
    switch (value.event) {
      case "countdown-finished":
      case "resumed":
        if (!started) {
          writeMessage(encoder, "event", {
            timestamp,
            event: "timer",
            event_type: "start",
            event_group: 0,
          });
          started = true;
        }
        break;
      case "paused":
      case "reconnect-started":
      case "control-lost":
        if (started) {
          writeMessage(encoder, "event", {
            timestamp,
            event: "timer",
            event_type: "stop",
            event_group: 0,
          });
          started = false;
        }
        break;
      case "ended":
        writeMessage(encoder, "event", {
          timestamp,
          event: "timer",
          event_type: "stop_all",
          event_group: 0,
        });
        started = false;
        break;
    }
    const code = markerCodeOf(value);
    if (code !== null) {
      writeMessage(encoder, "event", {
        timestamp,
        event: "user_marker",
        event_type: "marker",
        data: MARKER_NAMESPACE * 65536 + code,
        event_group: 1,
      });
    }
  }
  const totals = { total_elapsed_time: endOrdinal, total_timer_time: sampleCount };
  writeMessage(encoder, "lap", {
    message_index: 0,
    timestamp: tEnd,
    event: "lap",
    event_type: "stop",
    start_time: t0,
    ...totals,
    sport: "cycling",
    lap_trigger: "session_end",
  });
  const aggregates = aggregatesOf(
    entries
      .filter((entry) => entry.kind === "sample")
      .map((entry) => ({
        power: entry.value.powerWatts as number | undefined,
        cadence: entry.value.cadenceRpm as number | undefined,
        heartRate: entry.value.heartRateBpm as number | undefined,
      })),
  );
  writeMessage(encoder, "session", {
    message_index: 0,
    timestamp: tEnd,
    event: "session",
    event_type: "stop",
    start_time: t0,
    sport: "cycling",
    sub_sport: "virtual_activity",
    ...totals,
    first_lap_index: 0,
    num_laps: 1,
    trigger: "activity_end",
    ...(aggregates.power
      ? { avg_power: aggregates.power.avg, max_power: aggregates.power.max }
      : {}),
    ...(aggregates.cadence
      ? { avg_cadence: aggregates.cadence.avg, max_cadence: aggregates.cadence.max }
      : {}),
    ...(aggregates.heartRate
      ? { avg_heart_rate: aggregates.heartRate.avg, max_heart_rate: aggregates.heartRate.max }
      : {}),
  });
  writeMessage(encoder, "activity", {
    timestamp: tEnd,
    total_timer_time: sampleCount,
    num_sessions: 1,
    type: "manual",
    event: "activity",
    event_type: "stop",
  });
  return encoder.close();
}
