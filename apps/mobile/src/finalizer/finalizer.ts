import { rideIdParser, type EngineState, type RideOutcome } from "@corvanta/domain";
import {
  endedOutcomeOf,
  type JournalFailure,
  type RecordingRecovery,
  type RideJournal,
} from "../journal";
import type { Partition } from "../rider/partition";
import type { LocalRide } from "../rider/schemas";
import type { StoreFailure } from "../storage/failures";
import type { Clock } from "../storage/ports";
import { buildFinalizedRide } from "./build";
import type { RideChange } from "./changes";
import type { RideFitFiles } from "./fitFiles";
import { readReview, reviewKey, saveReview, summarize } from "./review";

export type FinalizeOutcome =
  | { readonly kind: "finalized"; readonly rideId: string; readonly released: boolean }
  | { readonly kind: "none" }
  | { readonly kind: "not-sealed" }
  | { readonly kind: "failed"; readonly reason: "io" | "store" | "invalid-recording" };

export type PendingRecordingState =
  | { readonly kind: "active" }
  | { readonly kind: "none" }
  | {
      readonly kind: "unreadable";
      readonly recordingId: string | null;
      readonly transient: boolean;
    }
  | { readonly kind: "sealed"; readonly recordingId: string }
  | { readonly kind: "interrupted"; readonly recordingId: string };

export type RideListing =
  | {
      readonly ok: true;
      readonly value: { readonly rides: readonly LocalRide[]; readonly cleanupPending: boolean };
    }
  | { readonly ok: false; readonly failure: StoreFailure };

export type DeleteOutcome = "deleted" | "cleanup-pending" | "failed";

export interface RideFinalizerDependencies {
  readonly partition: Partition;
  readonly journal: RideJournal;
  readonly fitFiles: RideFitFiles;
  readonly rideActive: () => boolean;
  readonly clock: Clock;
  readonly sha256Bytes: (bytes: Uint8Array) => string;
  readonly onRidesChanged: (change: RideChange) => void;
}

export interface RideFinalizer {
  inspectPendingRecording(): Promise<PendingRecordingState>;
  finalizePendingRide(recordingId: string): Promise<FinalizeOutcome>;
  discardPendingRecording(recordingId: string | null): Promise<boolean>;
  listRides(): Promise<RideListing>;
  findRide(rideId: string): Promise<LocalRide | null>;
  deleteRide(rideId: string): Promise<DeleteOutcome>;
}

const NONE: FinalizeOutcome = Object.freeze({ kind: "none" });
const NOT_SEALED: FinalizeOutcome = Object.freeze({ kind: "not-sealed" });
const failedWith = (reason: "io" | "store" | "invalid-recording"): FinalizeOutcome =>
  Object.freeze({ kind: "failed", reason });
const isRideId = (id: unknown): id is string => rideIdParser(id, "$").ok;
const corruptish = (failure: StoreFailure) =>
  failure.kind === "corrupt" || failure.kind === "unsupported-schema";
const invalidRecording = (failure: JournalFailure) =>
  failure.kind === "invalid" || (failure.kind === "store" && corruptish(failure.failure));

export function createRideFinalizer(deps: RideFinalizerDependencies): RideFinalizer {
  const { partition, journal, fitFiles } = deps;
  let tail: Promise<unknown> = Promise.resolve();
  const finalizing = new Map<string, Promise<FinalizeOutcome>>();

  function queued<T>(work: () => Promise<T>, onError: T): Promise<T> {
    const run = tail.then(work).catch(() => onError);
    tail = run;
    return run;
  }

  async function storedRide(
    rideId: string,
  ): Promise<{ ok: true; ride: LocalRide | null } | { ok: false }> {
    const found = await partition.rides.find(rideId);
    return found.ok ? { ok: true, ride: found.value } : { ok: false };
  }

  async function saveSummary(recovery: RecordingRecovery, rideId: string): Promise<void> {
    try {
      const summary = summarize(
        recovery.snapshot.content,
        recovery.header.ftpWatts,
        recovery.entries,
      );
      await saveReview(partition, rideId, { summary });
    } catch {
      // Review computation and saving never fail a finalization.
    }
  }

  async function release(recordingId: string): Promise<FinalizeOutcome> {
    const current = await partition.recording.read();
    if (!current.ok) return { kind: "finalized", rideId: recordingId, released: false };
    if (current.value === null || current.value.id !== recordingId) {
      return { kind: "finalized", rideId: recordingId, released: true };
    }
    const discarded = await journal.discard();
    return { kind: "finalized", rideId: recordingId, released: discarded.ok };
  }

  /** Seals the recovered journal with `outcome` and recovers it again as finalizing. */
  async function sealAs(
    recovery: RecordingRecovery,
    outcome: RideOutcome,
    engine: EngineState,
  ): Promise<RecordingRecovery | FinalizeOutcome> {
    const wallMs = recovery.entries.at(-1)?.wallMs ?? recovery.header.startedAtWallMs;
    const sealed = await journal.seal(outcome, engine, wallMs);
    if (!sealed.ok)
      return failedWith(invalidRecording(sealed.failure) ? "invalid-recording" : "io");
    const again = await journal.recoverRecording();
    if (!again.ok) return failedWith(invalidRecording(again.failure) ? "invalid-recording" : "io");
    return again.value !== null && again.value.kind === "finalizing"
      ? again.value
      : failedWith("invalid-recording");
  }

  /**
   * Brings a recovery to a journal that closes with "ended": an engine that had already finished is
   * sealed with its outcome; a sealed journal that lost its closing line, which held the outcome, is
   * sealed again as ended early.
   */
  async function closedRecovery(
    recovery: RecordingRecovery,
  ): Promise<RecordingRecovery | FinalizeOutcome> {
    const engine = recovery.snapshot;
    if (recovery.kind === "recoverable") {
      if (engine.phase !== "finalized" || engine.outcome === null) return NOT_SEALED;
      const sealed = await sealAs(recovery, engine.outcome, engine);
      return "recordingId" in sealed ? sealed : NOT_SEALED;
    }
    if (endedOutcomeOf(recovery.entries) !== null) return recovery;
    const finished =
      engine.phase === "finalized" ? { ...engine, outcome: "ended_early" as const } : engine;
    return sealAs(recovery, "ended_early", finished);
  }

  async function finalizeStep(recordingId: string): Promise<FinalizeOutcome> {
    if (!isRideId(recordingId)) return NONE;
    const recording = await partition.recording.read();
    if (!recording.ok)
      return failedWith(corruptish(recording.failure) ? "invalid-recording" : "store");
    const stored = await storedRide(recordingId);
    if (!stored.ok) return failedWith("store");
    if (recording.value === null || recording.value.id !== recordingId) {
      return stored.ride === null
        ? NONE
        : { kind: "finalized", rideId: recordingId, released: true };
    }
    if (stored.ride !== null && (await fitFiles.status(stored.ride)) === "intact") {
      let review = null;
      try {
        review = await readReview(partition, recordingId);
      } catch {
        review = null;
      }
      if (review !== null && review.summary === null) {
        const recovered = await journal.recoverRecording();
        if (recovered.ok && recovered.value?.kind === "finalizing")
          await saveSummary(recovered.value, recordingId);
      }
      return release(recordingId);
    }
    const recovered = await journal.recoverRecording();
    if (!recovered.ok)
      return failedWith(invalidRecording(recovered.failure) ? "invalid-recording" : "io");
    let recovery = recovered.value;
    if (recovery === null) return NONE;
    if (recovery.kind === "discarded")
      return stored.ride !== null ? release(recordingId) : NOT_SEALED;
    const closed = await closedRecovery(recovery);
    if (!("recordingId" in closed)) return closed;
    recovery = closed;
    const built = buildFinalizedRide(
      {
        metadata: recovery.metadata,
        header: recovery.header,
        entries: recovery.entries,
        snapshot: recovery.snapshot,
      },
      { sha256Bytes: deps.sha256Bytes, finalizedAtMs: deps.clock.nowMs() },
    );
    if (!built.ok) return failedWith("invalid-recording");
    if (stored.ride !== null && stored.ride.fit.sha256 !== built.value.ride.fit.sha256) {
      return failedWith("invalid-recording");
    }
    const ride = stored.ride ?? built.value.ride;
    if (!(await fitFiles.write(ride, built.value.fitBytes))) return failedWith("io");
    if (stored.ride === null) {
      const appended = await partition.rides.append(ride, { bypassReserve: true });
      if (!appended.ok) return failedWith("store");
    }
    await saveSummary(recovery, recordingId);
    return release(recordingId);
  }

  function finalizePendingRide(recordingId: string): Promise<FinalizeOutcome> {
    const joined = finalizing.get(recordingId);
    if (joined !== undefined) return joined;
    const run = queued(() => finalizeStep(recordingId), failedWith("io")).then((outcome) => {
      if (outcome.kind === "finalized") deps.onRidesChanged("finalized");
      return outcome;
    });
    finalizing.set(recordingId, run);
    void run.finally(() => finalizing.delete(recordingId));
    return run;
  }

  async function inspectStep(): Promise<PendingRecordingState> {
    if (deps.rideActive()) return { kind: "active" };
    const recording = await partition.recording.read();
    if (!recording.ok)
      return { kind: "unreadable", recordingId: null, transient: !corruptish(recording.failure) };
    if (recording.value === null) return { kind: "none" };
    const id = recording.value.id;
    const stored = await storedRide(id);
    if (!stored.ok) return { kind: "unreadable", recordingId: id, transient: true };
    if (stored.ride !== null) {
      const outcome = await finalizeStep(id);
      if (outcome.kind === "finalized") deps.onRidesChanged("finalized");
      return outcome.kind === "finalized" && outcome.released
        ? { kind: "none" }
        : { kind: "sealed", recordingId: id };
    }
    const recovered = await journal.recoverRecording();
    if (!recovered.ok)
      return {
        kind: "unreadable",
        recordingId: id,
        transient: !invalidRecording(recovered.failure),
      };
    if (recovered.value === null) return { kind: "none" };
    return recovered.value.kind === "finalizing"
      ? { kind: "sealed", recordingId: id }
      : { kind: "interrupted", recordingId: id };
  }

  async function discardStep(recordingId: string | null): Promise<boolean> {
    if (deps.rideActive()) return false;
    const recording = await partition.recording.read();
    if (recordingId === null) {
      if (recording.ok || !corruptish(recording.failure)) return false;
    } else if (!isRideId(recordingId) || !recording.ok || recording.value?.id !== recordingId) {
      return false;
    }
    return (await journal.discard()).ok;
  }

  async function cleanUp(rideId: string, rides: readonly LocalRide[]): Promise<boolean> {
    let clean = true;
    if (rides.some((ride) => ride.rideId === rideId)) {
      clean =
        (await partition.rides.remove(new Set([rideId]), { bypassReserve: true })).ok && clean;
    }
    clean = (await partition.documents.clear(reviewKey(rideId))).ok && clean;
    return (await fitFiles.removeAll([rideId])) && clean;
  }

  async function listStep(): Promise<RideListing> {
    const pending = await partition.pendingDeletions.list();
    if (!pending.ok) return pending;
    const rides = await partition.rides.list();
    if (!rides.ok) return rides;
    let cleanupPending = false;
    for (const entry of pending.value) {
      if (!(await cleanUp(entry.rideId, rides.value))) cleanupPending = true;
    }
    const hidden = new Set(pending.value.map((entry) => entry.rideId));
    const after = await partition.rides.list();
    if (!after.ok) return after;
    return {
      ok: true,
      value: { rides: after.value.filter((ride) => !hidden.has(ride.rideId)), cleanupPending },
    };
  }

  async function findStep(rideId: string): Promise<LocalRide | null> {
    if (!isRideId(rideId)) return null;
    const pending = await partition.pendingDeletions.list();
    if (!pending.ok || pending.value.some((entry) => entry.rideId === rideId)) return null;
    const found = await partition.rides.find(rideId);
    return found.ok ? found.value : null;
  }

  async function deleteStep(rideId: string): Promise<DeleteOutcome> {
    if (!isRideId(rideId)) return "failed";
    const recording = await partition.recording.read();
    if (!recording.ok) return "failed";
    if (recording.value?.id === rideId) {
      const outcome = await finalizeStep(rideId);
      if (outcome.kind === "failed" && outcome.reason === "invalid-recording") {
        const still = await partition.recording.read();
        if (still.ok && still.value?.id === rideId && !(await journal.discard()).ok)
          return "failed";
      } else if (!(outcome.kind === "none" || (outcome.kind === "finalized" && outcome.released))) {
        return "failed";
      }
    }
    const marked = await partition.pendingDeletions.upsert(
      { rideId, riderId: partition.partitionId, state: "pending" },
      { bypassReserve: true },
    );
    if (!marked.ok) return "failed";
    const rides = await partition.rides.list();
    const clean = rides.ok && (await cleanUp(rideId, rides.value));
    return clean ? "deleted" : "cleanup-pending";
  }

  return Object.freeze({
    inspectPendingRecording: () =>
      queued(inspectStep, {
        kind: "unreadable",
        recordingId: null,
        transient: true,
      } as PendingRecordingState),
    finalizePendingRide,
    discardPendingRecording: (recordingId: string | null) =>
      queued(() => discardStep(recordingId), false),
    listRides: () =>
      queued(listStep, {
        ok: false,
        failure: { kind: "io", operation: "list", path: partition.partitionId },
      } as RideListing),
    findRide: (rideId: string) => queued(() => findStep(rideId), null),
    deleteRide: (rideId: string) =>
      queued(() => deleteStep(rideId), "failed" as DeleteOutcome).then((outcome) => {
        deps.onRidesChanged("deleted");
        return outcome;
      }),
  });
}
