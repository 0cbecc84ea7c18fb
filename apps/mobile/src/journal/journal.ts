import {
  createUuidV7,
  recoverEndedEngineFromSnapshot,
  recoverEngineFromSnapshot,
  rideRecordingIdParser,
  rideRecordingParser,
  serializeEngineSnapshot,
  sha256Text,
  type EngineEffect,
  type EngineState,
  type RideOutcome,
  type RideRecording,
  type Result,
} from "@corvanta/domain";
import { isFitStartInstant } from "@corvanta/fit";
import type { Partition } from "../rider/partition";
import { isJsonValue } from "../storage/envelope";
import { hexOf, type StoreFailure, type StoreResult } from "../storage/failures";
import { partitionDirectory } from "../storage/layout";
import type { Clock, LocalFileSystem, RandomSource } from "../storage/ports";
import { quarantineDocument } from "../storage/quarantine";
import {
  CHECKPOINT_DOCUMENT,
  CHECKPOINT_INTERVAL_MS,
  HEADER_DOCUMENT,
  JOURNAL_FILENAME,
  JOURNAL_SAMPLE_NUMERIC_FIELDS,
  JOURNAL_SCHEMA_VERSION,
  JOURNAL_START_RESERVE_BYTES,
  JOURNAL_TEMP,
  checkpointEnvelopeParser,
  durableActiveSecondOf,
  endedOutcomeOf,
  discardedTailOf,
  headerParser,
  parseJournalText,
  serializeJournalLine,
  type JournalEffect,
  type JournalEntry,
  type RecordingCheckpoint,
  type RecordingHeader,
  type ReleaseInfo,
} from "./format";

export type JournalOperation =
  | "appendText"
  | "recover-temp"
  | "readText"
  | "quarantine-tail"
  | "remove"
  | "exists"
  | "availableBytes"
  | "initialize-journal"
  | "start"
  | "record"
  | "checkpoint"
  | "seal"
  | "discard"
  | "recoverRecording"
  | "resume"
  | "entries";

export type InvalidReason =
  | "recording-exists"
  | "recording-id"
  | "initial-snapshot-json"
  | "header"
  | "header-json"
  | "metadata"
  | "checkpoint-json"
  | "snapshot"
  | "resume";

export type JournalFailure =
  | { readonly kind: "io"; readonly operation: JournalOperation; readonly path: string }
  | { readonly kind: "store"; readonly failure: StoreFailure }
  | { readonly kind: "invalid"; readonly reason: InvalidReason }
  | {
      readonly kind: "low-storage";
      readonly availableBytes: number;
      readonly requiredBytes: number;
    }
  | { readonly kind: "sealed" }
  | { readonly kind: "no-active-recording" }
  | { readonly kind: "invalid-sample"; readonly field: string }
  | { readonly kind: "stalled" }
  | { readonly kind: "terminal"; readonly outcome: RideOutcome | "discarded" }
  | { readonly kind: "invalid-argument"; readonly field: string };

export type JournalResult<T> =
  | { readonly ok: true; readonly value: T }
  | { readonly ok: false; readonly failure: JournalFailure };

export interface RecordingAck {
  readonly durableSeq: number;
  readonly durableActiveSecond: number;
  readonly stalled: JournalFailure | null;
}

export type RecoveryKind = "discarded" | "finalizing" | "recoverable";
export type RecoveryChoice = "resume" | "save-ended-early" | "discard";

export interface RecordingRecovery {
  readonly kind: RecoveryKind;
  readonly recordingId: string;
  readonly metadata: RideRecording;
  readonly header: RecordingHeader;
  readonly snapshot: EngineState;
  readonly effects: readonly EngineEffect[];
  readonly entries: readonly JournalEntry[];
  readonly resumeEntries: readonly JournalEntry[];
  readonly journalSeq: number;
  readonly durableActiveSecond: number;
  readonly status: RideRecording["status"];
  readonly quarantinedTail: string | null;
  readonly choices: readonly RecoveryChoice[];
}

export interface SealedJournal {
  readonly recordingId: string;
  readonly header: RecordingHeader;
  readonly outcome: RideOutcome;
  readonly entries: readonly JournalEntry[];
  readonly durableActiveSecond: number;
}

export interface RideJournalDependencies {
  readonly partition: Partition;
  readonly fileSystem: LocalFileSystem;
  readonly random: RandomSource;
  readonly clock: Clock;
  readonly release: ReleaseInfo;
}

export interface StartInput {
  readonly startedAtWallMs: number;
  readonly initialState: EngineState;
  readonly contentHash: string;
  readonly ftpWatts: number;
  readonly assessment: boolean;
  readonly deviceCapabilities: unknown;
  readonly workoutVersionId: string;
  readonly ftpRecordId: string;
}

export interface RideJournal {
  start(input: StartInput): Promise<JournalResult<string>>;
  record(effects: readonly EngineEffect[], wallMs: number): Promise<RecordingAck>;
  checkpoint(
    engineState: EngineState,
    wallMs: number,
    options?: { force?: boolean },
  ): Promise<JournalResult<null>>;
  seal(
    outcome: RideOutcome,
    engineState: EngineState,
    wallMs: number,
  ): Promise<JournalResult<SealedJournal>>;
  discard(): Promise<JournalResult<null>>;
  recoverRecording(): Promise<JournalResult<RecordingRecovery | null>>;
  resume(recovery: RecordingRecovery): Promise<JournalResult<null>>;
  entries(): Promise<JournalResult<readonly JournalEntry[]>>;
  ack(): RecordingAck;
}

interface JournalRuntimeState {
  recordingId: string | null;
  nextSeq: number;
  buffer: JournalEntry[];
  lastCheckpointWallMs: number;
  forceCheckpoint: boolean;
  sealing: boolean;
  sealed: boolean;
  pathCounter: number;
  currentAck: RecordingAck;
}

const FRESH_ACK: RecordingAck = Object.freeze({
  durableSeq: 0,
  durableActiveSecond: -1,
  stalled: null,
});

export function createJournalRuntimeState(): JournalRuntimeState {
  return {
    recordingId: null,
    nextSeq: 0,
    buffer: [],
    lastCheckpointWallMs: 0,
    forceCheckpoint: false,
    sealing: false,
    sealed: false,
    pathCounter: 0,
    currentAck: FRESH_ACK,
  };
}

class Failure {
  constructor(readonly failure: JournalFailure) {}
}

const okOf = <T>(value: T): JournalResult<T> => Object.freeze({ ok: true as const, value });
const failOf = (failure: JournalFailure): JournalResult<never> =>
  Object.freeze({ ok: false as const, failure });
const storeFail = (failure: StoreFailure): JournalFailure => ({ kind: "store", failure });
const invalid = (reason: InvalidReason): JournalFailure => ({ kind: "invalid", reason });

function unwrap<T>(result: StoreResult<T>): T {
  if (!result.ok) throw new Failure(storeFail(result.failure));
  return result.value;
}

const isEvent = (entry: JournalEntry) => entry.effect.kind === "journalEvent";
const eventOf = (entry: JournalEntry | undefined): string | null =>
  entry?.effect.kind === "journalEvent" ? entry.effect.event : null;

export function createRideJournal(deps: RideJournalDependencies): RideJournal {
  const { partition, fileSystem: fs } = deps;
  const base = partitionDirectory(partition.partitionId);
  const recordingsDir = `${base}/recordings`;
  const dirOf = (id: string) => `${recordingsDir}/${id}`;
  const journalPathOf = (id: string) => `${dirOf(id)}/${JOURNAL_FILENAME}`;
  const state = createJournalRuntimeState();
  let tail: Promise<unknown> = Promise.resolve();

  const queued = <T>(
    operation: JournalOperation,
    work: () => Promise<T>,
    onFailure: (f: JournalFailure) => T,
  ): Promise<T> => {
    const run = tail.then(async () => {
      try {
        return await work();
      } catch (error) {
        return onFailure(
          error instanceof Failure ? error.failure : { kind: "io", operation, path: base },
        );
      }
    });
    tail = run;
    return run;
  };

  async function io<T>(
    operation: JournalOperation,
    path: string,
    work: () => Promise<T>,
  ): Promise<T> {
    try {
      return await work();
    } catch {
      throw new Failure({ kind: "io", operation, path });
    }
  }

  const nextName = (prefix: string, bytes: number, suffix: string) => {
    state.pathCounter += 1;
    return `${prefix}${Math.floor(deps.clock.nowMs())}-${hexOf(deps.random.randomBytes(bytes))}-${state.pathCounter}${suffix}`;
  };

  async function removeRecordingDirectories(keep: string | null): Promise<void> {
    await io("remove", recordingsDir, async () => {
      if (!(await fs.exists(recordingsDir))) return;
      for (const name of await fs.list(recordingsDir)) {
        if (name !== keep) await fs.remove(`${recordingsDir}/${name}`);
      }
    });
  }

  async function clearRecordingDocuments(): Promise<void> {
    unwrap(await partition.documents.clear(CHECKPOINT_DOCUMENT));
    unwrap(await partition.documents.clear(HEADER_DOCUMENT));
  }

  async function readMetadata(): Promise<RideRecording | null> {
    return unwrap(await partition.recording.read());
  }

  async function readHeader(): Promise<RecordingHeader> {
    const found = await partition.documents.read(HEADER_DOCUMENT, headerParser);
    if (!found.ok)
      throw new Failure(
        found.failure.kind === "corrupt" ? invalid("header") : storeFail(found.failure),
      );
    if (found.value === null) throw new Failure(invalid("header"));
    return found.value;
  }

  async function promoteJournalPrefix(
    id: string,
    prefix: string,
    suffix: string,
  ): Promise<string | null> {
    const journalPath = journalPathOf(id);
    return io("quarantine-tail", journalPath, async () => {
      let quarantined: string | null = null;
      if (suffix.length > 0) {
        quarantined = `${dirOf(id)}/${nextName("journal.corrupt-", 4, ".ndjson")}`;
        await fs.writeText(quarantined, suffix);
      }
      const temp = `${dirOf(id)}/${nextName(".journal.ndjson.tmp-", 8, "")}`;
      await fs.writeText(temp, prefix);
      await fs.move(temp, journalPath);
      return quarantined;
    });
  }

  async function recoverTemps(id: string): Promise<void> {
    const dir = dirOf(id);
    await io("recover-temp", journalPathOf(id), async () => {
      if (!(await fs.exists(dir))) return;
      const names = await fs.list(dir);
      const temps = names
        .flatMap((name) => {
          const clock = Number(JOURNAL_TEMP.exec(name)?.[1]);
          return Number.isSafeInteger(clock) ? [{ name, clock }] : [];
        })
        .sort((a, b) => b.clock - a.clock || (a.name < b.name ? 1 : a.name > b.name ? -1 : 0));
      let rest = temps;
      if (!names.includes(JOURNAL_FILENAME) && temps.length > 0) {
        if (await fs.moveIfAbsent(`${dir}/${temps[0]!.name}`, journalPathOf(id)))
          rest = temps.slice(1);
      }
      for (const temp of rest) await fs.remove(`${dir}/${temp.name}`);
    });
  }

  async function readDurableJournal(
    id: string,
  ): Promise<{ entries: readonly JournalEntry[]; quarantinedTail: string | null }> {
    await recoverTemps(id);
    const journalPath = journalPathOf(id);
    const present = await io("recover-temp", journalPath, () => fs.exists(journalPath));
    if (!present) return { entries: [], quarantinedTail: null };
    const text = await io("readText", journalPath, () => fs.readText(journalPath));
    const parsed = parseJournalText(text);
    if (parsed.corruptFrom === null) return { entries: parsed.lines, quarantinedTail: null };
    const bytes = new TextEncoder().encode(text);
    const decoder = new TextDecoder();
    const prefix = decoder.decode(bytes.subarray(0, parsed.goodByteLength));
    const suffix = decoder.decode(bytes.subarray(parsed.goodByteLength));
    const quarantinedTail = await promoteJournalPrefix(id, prefix, suffix);
    return { entries: parsed.lines, quarantinedTail };
  }

  function ackFrom(entries: readonly JournalEntry[]): RecordingAck {
    return Object.freeze({
      durableSeq: entries.at(-1)?.seq ?? 0,
      durableActiveSecond: durableActiveSecondOf(entries),
      stalled: null,
    });
  }

  /** Appends the buffer; answers the failure that stopped it, or null. */
  async function flushJournalBuffer(): Promise<JournalFailure | null> {
    if (state.buffer.length === 0 || state.recordingId === null) return null;
    const id = state.recordingId;
    if (state.currentAck.stalled !== null) {
      let durable: readonly JournalEntry[];
      try {
        durable = (await readDurableJournal(id)).entries;
      } catch (error) {
        const failure =
          error instanceof Failure
            ? error.failure
            : { kind: "io" as const, operation: "readText" as const, path: journalPathOf(id) };
        state.currentAck = Object.freeze({ ...state.currentAck, stalled: failure });
        return failure;
      }
      const last = durable.at(-1)?.seq ?? 0;
      const previous = state.currentAck.durableSeq;
      state.buffer = state.buffer
        .filter((entry) => entry.seq > last)
        .map((entry, index) => Object.freeze({ ...entry, seq: last + 1 + index }));
      state.nextSeq = last + state.buffer.length;
      if (durable.some((entry) => entry.seq > previous && isEvent(entry)))
        state.forceCheckpoint = true;
      state.currentAck = ackFrom(durable);
      if (state.buffer.length === 0) return null;
    }
    const journalPath = journalPathOf(id);
    const text = state.buffer.map(serializeJournalLine).join("");
    try {
      await fs.appendText(journalPath, text);
    } catch {
      const failure: JournalFailure = { kind: "io", operation: "appendText", path: journalPath };
      state.currentAck = Object.freeze({ ...state.currentAck, stalled: failure });
      return failure;
    }
    let durableActiveSecond = state.currentAck.durableActiveSecond;
    for (const entry of state.buffer) {
      const effect = entry.effect;
      if (effect.kind === "journalSample") {
        durableActiveSecond = effect.activeSecondOrdinal;
        continue;
      }
      state.forceCheckpoint = true;
      if (effect.event === "jumped") {
        durableActiveSecond = Math.min(
          durableActiveSecond,
          (effect as { activeSeconds: number }).activeSeconds - 1,
        );
      }
      if (effect.event === "ended" || effect.event === "discarded") state.sealed = true;
    }
    state.currentAck = Object.freeze({
      durableSeq: state.buffer.at(-1)!.seq,
      durableActiveSecond,
      stalled: null,
    });
    state.buffer = [];
    return null;
  }

  async function writeJournalCheckpoint(
    engine: EngineState,
    wallMs: number,
    final: boolean,
  ): Promise<void> {
    if (!final && engine.activeWorkoutSeconds > state.currentAck.durableActiveSecond + 1) {
      throw new Failure({ kind: "stalled" });
    }
    const snapshot = serializeEngineSnapshot(engine);
    if (!isJsonValue(snapshot)) throw new Failure(invalid("checkpoint-json"));
    const checkpoint: RecordingCheckpoint = { journalSeq: state.currentAck.durableSeq, snapshot };
    unwrap(
      await partition.documents.write(CHECKPOINT_DOCUMENT, checkpoint, { bypassReserve: true }),
    );
    state.lastCheckpointWallMs = wallMs;
  }

  function resetRuntime(recordingId: string | null, lastCheckpointWallMs: number): void {
    state.recordingId = recordingId;
    state.nextSeq = 0;
    state.buffer = [];
    state.lastCheckpointWallMs = lastCheckpointWallMs;
    state.forceCheckpoint = false;
    state.sealing = false;
    state.sealed = false;
    state.currentAck = FRESH_ACK;
  }

  const asResult =
    <T>(work: () => Promise<T>) =>
    async (): Promise<JournalResult<T>> =>
      okOf(await work());

  async function start(input: StartInput): Promise<string> {
    // A ride is stored as a FIT file, which cannot date a start before its epoch.
    if (!isFitStartInstant(input.startedAtWallMs)) {
      throw new Failure({ kind: "invalid-argument", field: "startedAtWallMs" });
    }
    if ((await readMetadata()) !== null) throw new Failure(invalid("recording-exists"));
    await removeRecordingDirectories(null);
    await clearRecordingDocuments();
    const available = await io("availableBytes", recordingsDir, () => fs.availableBytes());
    if (available < JOURNAL_START_RESERVE_BYTES) {
      throw new Failure({
        kind: "low-storage",
        availableBytes: available,
        requiredBytes: JOURNAL_START_RESERVE_BYTES,
      });
    }
    let id: string;
    try {
      id = createUuidV7({
        nowMs: () => input.startedAtWallMs,
        randomBytes: (n) => deps.random.randomBytes(n),
      });
    } catch {
      throw new Failure(invalid("recording-id"));
    }
    if (!rideRecordingIdParser(id, "$").ok) throw new Failure(invalid("recording-id"));
    let initialSnapshot: unknown;
    try {
      initialSnapshot = serializeEngineSnapshot(input.initialState);
    } catch {
      throw new Failure(invalid("initial-snapshot-json"));
    }
    if (!isJsonValue(initialSnapshot)) throw new Failure(invalid("initial-snapshot-json"));
    const header: RecordingHeader = {
      recordingId: id,
      journalSchemaVersion: JOURNAL_SCHEMA_VERSION,
      contentHash: input.contentHash,
      ftpWatts: input.ftpWatts,
      assessment: input.assessment,
      startedAtWallMs: input.startedAtWallMs,
      release: deps.release,
      deviceCapabilities: input.deviceCapabilities,
      initialSnapshot,
    };
    if (!headerParser(header, "$").ok) throw new Failure(invalid("header"));
    if (!isJsonValue(header)) throw new Failure(invalid("header-json"));
    unwrap(await partition.documents.write(HEADER_DOCUMENT, header));
    unwrap(
      await partition.documents.write(CHECKPOINT_DOCUMENT, {
        journalSeq: 0,
        snapshot: initialSnapshot,
      }),
    );
    const journalPath = journalPathOf(id);
    await io("initialize-journal", journalPath, async () => {
      await fs.ensureDirectory(dirOf(id));
      await fs.appendText(journalPath, "");
    });
    let startedAt: string;
    try {
      startedAt = new Date(input.startedAtWallMs).toISOString();
    } catch {
      throw new Failure(invalid("metadata"));
    }
    const metadata = rideRecordingParser(
      {
        id,
        riderId: partition.partitionId,
        workoutVersionId: input.workoutVersionId,
        ftpRecordId: input.ftpRecordId,
        startedAt,
        status: "recording",
      },
      "$",
    );
    if (!metadata.ok) throw new Failure(invalid("metadata"));
    unwrap(await partition.recording.write(metadata.value));
    resetRuntime(id, input.startedAtWallMs);
    return id;
  }

  async function record(effects: readonly EngineEffect[], wallMs: number): Promise<RecordingAck> {
    const stalled = (failure: JournalFailure) =>
      Object.freeze({ ...state.currentAck, stalled: failure });
    if (typeof wallMs !== "number" || !Number.isFinite(wallMs))
      return stalled({ kind: "invalid-sample", field: "wallMs" });
    const journalEffects = effects.filter(
      (effect): effect is JournalEffect =>
        effect.kind === "journalSample" || effect.kind === "journalEvent",
    );
    for (const effect of journalEffects) {
      if (effect.kind !== "journalSample") continue;
      const field = JOURNAL_SAMPLE_NUMERIC_FIELDS.find((key) => {
        const value = effect[key];
        return value !== undefined && !(typeof value === "number" && Number.isFinite(value));
      });
      if (field !== undefined) return stalled({ kind: "invalid-sample", field });
    }
    if (state.sealing || state.sealed) return stalled({ kind: "sealed" });
    if (state.recordingId === null) return stalled({ kind: "no-active-recording" });
    for (const effect of journalEffects) {
      state.nextSeq += 1;
      state.buffer.push(Object.freeze({ seq: state.nextSeq, wallMs, effect }));
    }
    await flushJournalBuffer();
    return state.currentAck;
  }

  async function checkpoint(engine: EngineState, wallMs: number, force: boolean): Promise<null> {
    if (state.sealing || state.sealed) throw new Failure({ kind: "sealed" });
    if (state.recordingId === null) throw new Failure({ kind: "no-active-recording" });
    let due = state.forceCheckpoint || force;
    state.forceCheckpoint = false;
    const flushed = await flushJournalBuffer();
    if (flushed !== null) {
      if (due) state.forceCheckpoint = true;
      throw new Failure(flushed);
    }
    due = due || state.forceCheckpoint;
    state.forceCheckpoint = false;
    const elapsed = Math.abs(wallMs - state.lastCheckpointWallMs);
    if (wallMs < state.lastCheckpointWallMs) state.lastCheckpointWallMs = wallMs;
    if (!due && elapsed < CHECKPOINT_INTERVAL_MS) return null;
    try {
      await writeJournalCheckpoint(engine, wallMs, false);
    } catch (error) {
      state.forceCheckpoint = true;
      throw error;
    }
    return null;
  }

  async function seal(
    outcome: RideOutcome,
    engine: EngineState,
    wallMs: number,
  ): Promise<SealedJournal> {
    if (typeof wallMs !== "number" || !Number.isFinite(wallMs)) {
      throw new Failure({ kind: "invalid-argument", field: "wallMs" });
    }
    const metadata = await readMetadata();
    if (metadata === null) throw new Failure({ kind: "no-active-recording" });
    const header = await readHeader();
    if (state.recordingId === metadata.id) {
      const flushed = await flushJournalBuffer();
      if (flushed !== null) throw new Failure(flushed);
    } else {
      state.buffer = [];
    }
    let { entries } = await readDurableJournal(metadata.id);
    state.recordingId = metadata.id;
    state.nextSeq = entries.at(-1)?.seq ?? 0;
    state.currentAck = ackFrom(entries);
    const last = entries.at(-1);
    if (eventOf(last) === "discarded") {
      state.sealed = true;
      throw new Failure({ kind: "terminal", outcome: "discarded" });
    }
    const closing = endedOutcomeOf(entries);
    if (closing !== null && closing !== outcome) {
      state.sealed = true;
      throw new Failure({ kind: "terminal", outcome: closing });
    }
    state.sealing = true;
    try {
      if (closing === null) {
        const ended: JournalEntry = Object.freeze({
          seq: state.nextSeq + 1,
          wallMs,
          effect: Object.freeze({ kind: "journalEvent", event: "ended", outcome }) as JournalEffect,
        });
        state.nextSeq += 1;
        state.buffer.push(ended);
        const flushed = await flushJournalBuffer();
        if (flushed !== null) {
          state.buffer = state.buffer.filter((entry) => entry !== ended);
          state.nextSeq -= 1;
          throw new Failure(flushed);
        }
        entries = [...entries, ended];
      }
      await writeJournalCheckpoint(engine, wallMs, true);
      unwrap(
        await partition.recording.write(
          { ...metadata, status: "finalizing" },
          { bypassReserve: true },
        ),
      );
    } finally {
      state.sealing = false;
    }
    state.sealed = true;
    return Object.freeze({
      recordingId: metadata.id,
      header,
      outcome,
      entries: Object.freeze(entries),
      durableActiveSecond: state.currentAck.durableActiveSecond,
    });
  }

  async function discard(): Promise<null> {
    await removeRecordingDirectories(null);
    await clearRecordingDocuments();
    unwrap(await partition.recording.resolve());
    resetRuntime(null, 0);
    return null;
  }

  async function readCheckpointValue(): Promise<{ value: unknown; corrupt: boolean }> {
    const found = await partition.documents.read(
      CHECKPOINT_DOCUMENT,
      (payload) => ({ ok: true, value: payload }) as Result<unknown>,
    );
    if (found.ok) return { value: found.value, corrupt: false };
    if (found.failure.kind === "corrupt") return { value: null, corrupt: true };
    throw new Failure(storeFail(found.failure));
  }

  async function recoverRecording(): Promise<RecordingRecovery | null> {
    const metadata = await readMetadata();
    if (metadata === null) {
      await removeRecordingDirectories(null);
      await clearRecordingDocuments();
      return null;
    }
    const id = metadata.id;
    const dirMissing = !(await io("exists", dirOf(id), () => fs.exists(dirOf(id))));
    await removeRecordingDirectories(id);
    const header = await readHeader();
    if (header.recordingId !== id) throw new Failure(invalid("header"));
    const stored = await readCheckpointValue();
    let checkpointValue = stored.value;
    let checkpoint =
      checkpointValue === null ? null : checkpointEnvelopeParser(checkpointValue, "$");
    const { entries, quarantinedTail } = await readDurableJournal(id);
    const outcome = endedOutcomeOf(entries);
    const restore = (source: unknown, journalSeq: number | null) => {
      if (outcome === null || journalSeq === null) return recoverEngineFromSnapshot(source);
      const closing = entries.at(-1);
      const after = entries
        .filter((entry) => entry.seq > journalSeq && entry !== closing)
        .map((entry) => entry.effect);
      return recoverEndedEngineFromSnapshot(source, outcome, after);
    };
    let restored =
      checkpoint?.ok === true
        ? restore(checkpoint.value.snapshot, checkpoint.value.journalSeq)
        : restore(checkpointValue ?? header.initialSnapshot, null);
    if (stored.corrupt || (checkpointValue !== null && !restored.ok)) {
      const moved = await quarantineDocument(
        { fileSystem: fs, random: deps.random, clock: deps.clock, sha256Text },
        partition.partitionId,
        CHECKPOINT_DOCUMENT,
      );
      if (!moved.ok) throw new Failure(storeFail(moved.failure));
      checkpointValue = null;
      checkpoint = null;
      restored = restore(header.initialSnapshot, null);
    }
    if (!restored.ok) throw new Failure(invalid("snapshot"));
    const engine = restored.value.state;
    let journalSeq = 0;
    if (checkpoint?.ok === true) {
      journalSeq = checkpoint.value.journalSeq;
    } else {
      for (const entry of entries) {
        const effect = entry.effect;
        if (
          effect.kind === "journalSample" &&
          effect.activeSecondOrdinal < engine.activeWorkoutSeconds
        )
          journalSeq = entry.seq;
      }
    }
    const resumeEntries = entries.filter((entry) => entry.seq <= journalSeq);
    const kind: RecoveryKind =
      dirMissing || discardedTailOf(entries) || engine.phase === "discarded"
        ? "discarded"
        : metadata.status === "finalizing" || outcome !== null
          ? "finalizing"
          : "recoverable";
    state.recordingId = id;
    state.nextSeq = entries.at(-1)?.seq ?? 0;
    state.buffer = [];
    state.lastCheckpointWallMs = resumeEntries.at(-1)?.wallMs ?? header.startedAtWallMs;
    state.forceCheckpoint = entries.some((entry) => entry.seq > journalSeq && isEvent(entry));
    state.sealing = false;
    state.sealed = kind !== "recoverable";
    state.currentAck = ackFrom(entries);
    const resumeDurable = durableActiveSecondOf(resumeEntries);
    const anyDurable = durableActiveSecondOf(entries) >= 0;
    let choices: RecoveryChoice[];
    if (kind !== "recoverable") {
      choices = ["discard"];
    } else if (
      checkpointValue === null ||
      engine.phase === "finalized" ||
      engine.activeWorkoutSeconds > resumeDurable + 1
    ) {
      choices = anyDurable ? ["save-ended-early", "discard"] : ["discard"];
    } else {
      choices = anyDurable ? ["resume", "save-ended-early", "discard"] : ["resume", "discard"];
    }
    return Object.freeze({
      kind,
      recordingId: id,
      metadata,
      header,
      snapshot: engine,
      effects: restored.value.effects,
      entries,
      resumeEntries: Object.freeze(resumeEntries),
      journalSeq,
      durableActiveSecond: state.currentAck.durableActiveSecond,
      status: metadata.status,
      quarantinedTail,
      choices: Object.freeze(choices),
    });
  }

  async function resume(recovery: RecordingRecovery): Promise<null> {
    const metadata = await readMetadata();
    if (
      metadata === null ||
      metadata.id !== recovery.recordingId ||
      !recovery.choices.includes("resume")
    ) {
      throw new Failure(invalid("resume"));
    }
    const { entries } = await readDurableJournal(metadata.id);
    const resumeEntries = recovery.resumeEntries;
    if (
      entries.length < resumeEntries.length ||
      resumeEntries.some(
        (entry, index) => serializeJournalLine(entry) !== serializeJournalLine(entries[index]!),
      )
    ) {
      throw new Failure(invalid("resume"));
    }
    if (entries.length > resumeEntries.length) {
      await promoteJournalPrefix(
        metadata.id,
        resumeEntries.map(serializeJournalLine).join(""),
        entries.slice(resumeEntries.length).map(serializeJournalLine).join(""),
      );
    }
    resetRuntime(metadata.id, resumeEntries.at(-1)?.wallMs ?? recovery.header.startedAtWallMs);
    // Numbering goes on from the last kept line: a checkpoint may count lines the journal lost.
    const lastSeq = resumeEntries.at(-1)?.seq ?? 0;
    state.nextSeq = lastSeq;
    state.currentAck = Object.freeze({
      durableSeq: lastSeq,
      durableActiveSecond: durableActiveSecondOf(resumeEntries),
      stalled: null,
    });
    return null;
  }

  async function entries(): Promise<readonly JournalEntry[]> {
    const metadata = await readMetadata();
    if (metadata === null) throw new Failure({ kind: "no-active-recording" });
    return (await readDurableJournal(metadata.id)).entries;
  }

  return Object.freeze({
    start: (input: StartInput) =>
      queued(
        "start",
        asResult(() => start(input)),
        failOf,
      ),
    record: (effects: readonly EngineEffect[], wallMs: number) =>
      queued(
        "record",
        () => record(effects, wallMs),
        (failure) => Object.freeze({ ...state.currentAck, stalled: failure }),
      ),
    checkpoint: (engine: EngineState, wallMs: number, options: { force?: boolean } = {}) =>
      queued(
        "checkpoint",
        asResult(() => checkpoint(engine, wallMs, options.force === true)),
        failOf,
      ),
    seal: (outcome: RideOutcome, engine: EngineState, wallMs: number) =>
      queued(
        "seal",
        asResult(() => seal(outcome, engine, wallMs)),
        failOf,
      ),
    discard: () => queued("discard", asResult(discard), failOf),
    recoverRecording: () => queued("recoverRecording", asResult(recoverRecording), failOf),
    resume: (recovery: RecordingRecovery) =>
      queued(
        "resume",
        asResult(() => resume(recovery)),
        failOf,
      ),
    entries: () => queued("entries", asResult(entries), failOf),
    ack: () => state.currentAck,
  });
}
