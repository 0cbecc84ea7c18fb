import { createUuidV7, type InterfaceLocale } from "@corvanta/domain";

import { REMOTE_TIMEOUT_MS, type RemoteFailure, type StoredConsent } from "../backend";
import type { RideSync, RideSyncEntry } from "../rider/schemas";
import { RIDE_CONSENT_POLICY } from "./consent";
import { planUpload, rideFilePath, sameRideRow } from "./plan";
import type {
  ChoiceResult,
  RideSyncQueue,
  RideSyncQueueDependencies,
  RideSyncSnapshot,
  SyncSession,
  SyncTrigger,
} from "./types";
import { uploadRide } from "./upload";

/** The first retry delay of a ride or a run. */
export const BACKOFF_FIRST_MS = 30_000;
/** The longest retry delay. */
export const BACKOFF_MAX_MS = 1_800_000;
/** How long a new binding may hold the sign-in gate for its first consent check. */
export const GATE_HOLD_MS = 3_000;

type Receipt = NonNullable<RideSync["consent"]["pending"]>;
type SendResult = ChoiceResult | "reauth";
type ConsentAction = Receipt["action"];

const WRITE = { bypassReserve: true } as const;

/** The retry delay after n failures: 30 s doubling, capped at 30 min. */
export function backoffDelay(failures: number): number {
  return Math.min(BACKOFF_FIRST_MS * 2 ** Math.max(0, failures - 1), BACKOFF_MAX_MS);
}

const INITIAL: RideSyncSnapshot = Object.freeze({
  consent: "unknown",
  consentCheck: "idle",
  holdGate: false,
  declined: false,
  pending: null,
  document: "loading",
  entries: new Map<string, RideSyncEntry>(),
  absent: new Set<string>(),
  lastFailure: null,
  running: false,
  choice: "idle",
});

/** Creates the sync queue of one partition; nothing runs until it is triggered. */
export function createRideSyncQueue(deps: RideSyncQueueDependencies): RideSyncQueue {
  let snapshot = INITIAL;
  const listeners = new Set<() => void>();
  const backoff = new Map<string, { failures: number; dueMs: number }>();
  let failedRuns = 0;
  let savingChoice = false;
  let disposed = false;
  let localDecline = false;
  let declines = 0;
  let checkGeneration = 0;
  let runQueued = false;
  let chain: Promise<void> = Promise.resolve();
  let nextRunTimer: unknown = null;
  let gateTimer: unknown = null;

  const now = () => deps.clock.nowMs();
  const publish = (change: Partial<RideSyncSnapshot>) => {
    snapshot = Object.freeze({ ...snapshot, ...change });
    for (const listener of [...listeners]) listener();
  };
  const enqueue = <T>(task: () => Promise<T>): Promise<T> => {
    const result = chain.then(task);
    chain = result.then(
      () => undefined,
      () => undefined,
    );
    return result;
  };

  function applyDocument(doc: RideSync): void {
    publish({
      document: "ready",
      declined: doc.consent.declinedAt !== undefined || localDecline,
      pending: doc.consent.pending?.action ?? null,
      entries: new Map(doc.rides.map((entry) => [entry.rideId, entry])),
    });
  }

  async function updateDocument(change: (doc: RideSync) => RideSync): Promise<RideSync | null> {
    const written = await deps.partition.rideSync.update(change, WRITE);
    if (!written.ok) return null;
    applyDocument(written.value);
    return written.value;
  }

  async function readDocument(): Promise<RideSync | null> {
    let read = await deps.partition.rideSync.read();
    if (!read.ok && read.failure.kind === "corrupt" && (await deps.quarantineDocument())) {
      const fresh: RideSync = { rides: [], consent: { declinedAt: new Date(now()).toISOString() } };
      const written = await deps.partition.rideSync.update(() => fresh, WRITE);
      if (!written.ok) {
        localDecline = true;
        publish({ declined: true });
      }
      read = await deps.partition.rideSync.read();
    }
    if (!read.ok) {
      publish({ document: "unreadable" });
      return null;
    }
    applyDocument(read.value);
    return read.value;
  }

  function newReceipt(action: ConsentAction, locale: Receipt["locale"]): Receipt {
    return {
      receiptId: createUuidV7({ nowMs: now, randomBytes: deps.randomBytes }),
      action,
      policyVersion: RIDE_CONSENT_POLICY,
      locale,
      clientRelease: deps.client.release,
      platform: deps.client.platform,
    };
  }

  const isPending = (doc: RideSync, receipt: Receipt) =>
    doc.consent.pending?.receiptId === receipt.receiptId;

  async function sendReceipt(session: SyncSession, first: Receipt): Promise<SendResult> {
    let receipt = first;
    for (let attempt = 0; attempt < 2; attempt++) {
      const answer = await session.remote.recordConsent(receipt);
      if (!answer.ok) return answer.failure === "session" ? "session" : "pending";
      if (answer.value === "reauth") {
        const dropped = receipt;
        await updateDocument((doc) =>
          isPending(doc, dropped)
            ? {
                ...doc,
                consent:
                  dropped.action === "withdrawn"
                    ? { declinedAt: doc.consent.declinedAt ?? new Date(now()).toISOString() }
                    : withoutPending(doc.consent),
              }
            : doc,
        );
        return "reauth";
      }
      if (answer.value === "conflict") {
        if (attempt === 1) return "failed";
        const stale = receipt;
        const replacement = newReceipt(stale.action, stale.locale);
        const written = await updateDocument((doc) =>
          isPending(doc, stale)
            ? { ...doc, consent: { ...doc.consent, pending: replacement } }
            : doc,
        );
        if (!written) return "failed";
        receipt = replacement;
        continue;
      }
      const state = answer.value.state;
      const sent = receipt;
      let changed = false;
      await updateDocument((doc) => {
        if (!isPending(doc, sent)) return doc;
        changed = true;
        const rest = withoutPending(doc.consent);
        return {
          ...doc,
          consent: state === "affirmed" ? withoutDecline(rest) : rest,
        };
      });
      checkGeneration += 1;
      publish({
        consent: state,
        consentCheck: "done",
        choice: snapshot.choice === "pending" ? "idle" : snapshot.choice,
        ...(changed && state === "affirmed"
          ? { declined: localDecline, absent: new Set<string>() }
          : {}),
      });
      return "recorded";
    }
    return "failed";
  }

  async function consentCheck(
    session: SyncSession,
  ): Promise<{ value: StoredConsent | null; failure: RemoteFailure | null }> {
    const generation = ++checkGeneration;
    publish({ consentCheck: "checking" });
    const answer = await session.remote.readConsent();
    if (generation === checkGeneration) {
      publish(
        answer.ok ? { consent: answer.value, consentCheck: "done" } : { consentCheck: "failed" },
      );
    }
    endGateHold();
    if (answer.ok) return { value: answer.value, failure: null };
    return { value: null, failure: answer.failure === "session" ? "session" : "transient" };
  }

  async function cloudDeletions(session: SyncSession): Promise<RemoteFailure | null> {
    const listed = await deps.partition.pendingDeletions.list();
    if (!listed.ok) return "transient";
    const pending = listed.value.filter((entry) => entry.state === "pending");
    if (pending.length === 0) return null;
    if (!(await session.remote.settled(REMOTE_TIMEOUT_MS))) return "transient";
    for (const entry of pending) {
      backoff.delete(entry.rideId);
      const file = await session.remote.deleteFit(rideFilePath(session.accountId, entry.rideId));
      if (!file.ok) return file.failure;
      const row = await session.remote.deleteRide(entry.rideId);
      if (!row.ok) return row.failure;
      if (row.value === "blocked") return "transient";
      const written = await deps.partition.pendingDeletions.upsert(
        { ...entry, state: "verified_gone" },
        WRITE,
      );
      if (!written.ok) return "transient";
    }
    return null;
  }

  const planContext = (session: SyncSession) => ({
    accountId: session.accountId,
    isUploadableVersion: deps.isUploadableVersion,
    ftpRecords: deps.ftpRecords(),
    workoutOf: (id: string) => deps.generated.workoutOf(id),
  });

  async function writeEntry(entry: RideSyncEntry): Promise<boolean> {
    const written = await updateDocument((doc) => ({
      ...doc,
      rides: [...doc.rides.filter((e) => e.rideId !== entry.rideId), entry],
    }));
    return written !== null;
  }

  const entryFor = (
    rideId: string,
    outcome: { kind: "synced" } | { kind: "quarantined"; reason: "file_mismatch" | "rejected" },
  ): RideSyncEntry => ({
    rideId,
    state: outcome.kind,
    ...(outcome.kind === "quarantined" ? { reason: outcome.reason } : {}),
    at: new Date(now()).toISOString(),
  });

  async function reconcile(
    session: SyncSession,
    generatedComplete: boolean,
  ): Promise<RemoteFailure | null> {
    const rides = await deps.listRides();
    if (rides === null) return "transient";
    const absent = new Set(snapshot.absent);
    const context = planContext(session);
    let failure: RemoteFailure | null = null;
    for (const ride of rides) {
      if (savingChoice || disposed) break;
      if (snapshot.entries.has(ride.rideId) || absent.has(ride.rideId)) continue;
      const plan = planUpload(ride, context);
      if (plan.kind === "local") {
        if (plan.reason !== "version" || generatedComplete) absent.add(ride.rideId);
        continue;
      }
      const found = await session.remote.rideExists(ride.rideId, { confirmAbsence: true });
      if (!found.ok) {
        failure = found.failure;
        break;
      }
      if (!found.value.exists) absent.add(ride.rideId);
      else
        await writeEntry(
          entryFor(
            ride.rideId,
            sameRideRow(found.value.row, plan.ride)
              ? { kind: "synced" }
              : { kind: "quarantined", reason: "rejected" },
          ),
        );
    }
    publish({ absent });
    return failure;
  }

  const uploadingOn = (checked: StoredConsent | null) =>
    checked === "affirmed" &&
    !savingChoice &&
    !disposed &&
    snapshot.consent === "affirmed" &&
    !snapshot.declined &&
    snapshot.pending !== "withdrawn";

  async function uploads(
    session: SyncSession,
    checked: StoredConsent | null,
  ): Promise<{ failure: RemoteFailure | null; deferred: boolean }> {
    const rides = await deps.listRides();
    if (rides === null) return { failure: "transient", deferred: false };
    const listed = new Set(rides.map((r) => r.rideId));
    for (const id of [...backoff.keys()]) if (!listed.has(id)) backoff.delete(id);
    let failure: RemoteFailure | null = null;
    let deferred = false;
    const context = {
      ...planContext(session),
      remote: session.remote,
      readFit: deps.readFit,
      ensureWorkout: (workout: Parameters<typeof deps.generated.ensureWorkout>[2]) =>
        deps.generated.ensureWorkout(session.remote, session.accountId, workout),
    };
    for (const ride of rides) {
      if (!uploadingOn(checked)) break;
      if (snapshot.entries.has(ride.rideId)) continue;
      const waiting = backoff.get(ride.rideId);
      if (waiting && waiting.dueMs > now()) {
        deferred = true;
        continue;
      }
      const deletions = await deps.partition.pendingDeletions.list();
      if (!deletions.ok) return { failure: "transient", deferred };
      if (deletions.value.some((d) => d.rideId === ride.rideId)) continue;
      if (snapshot.absent.has(ride.rideId)) {
        const absent = new Set(snapshot.absent);
        absent.delete(ride.rideId);
        publish({ absent });
      }
      const outcome = await uploadRide(ride, context);
      if (outcome.kind === "local") continue;
      if (outcome.kind === "failed") {
        if (outcome.failure !== "transient") return { failure: outcome.failure, deferred };
        const failures = (waiting?.failures ?? 0) + 1;
        backoff.set(ride.rideId, { failures, dueMs: now() + backoffDelay(failures) });
        failure = "transient";
        continue;
      }
      backoff.delete(ride.rideId);
      if (!(await writeEntry(entryFor(ride.rideId, outcome)))) failure = "transient";
    }
    return { failure, deferred };
  }

  function schedule(atMs: number | null): void {
    if (nextRunTimer !== null) deps.timers.clearTimeout(nextRunTimer);
    nextRunTimer = null;
    if (atMs === null || disposed) return;
    nextRunTimer = deps.timers.setTimeout(
      () => {
        nextRunTimer = null;
        queueRun();
      },
      Math.max(0, atMs - now()),
    );
  }

  function scheduleAfterFailure(): void {
    failedRuns += 1;
    let at = now() + backoffDelay(failedRuns);
    for (const { dueMs } of backoff.values()) at = Math.max(at, dueMs);
    schedule(at);
  }

  function endGateHold(): void {
    if (gateTimer !== null) deps.timers.clearTimeout(gateTimer);
    gateTimer = null;
    if (snapshot.holdGate) publish({ holdGate: false });
  }

  function holdGate(): void {
    if (gateTimer !== null) deps.timers.clearTimeout(gateTimer);
    if (!snapshot.holdGate) publish({ holdGate: true });
    gateTimer = deps.timers.setTimeout(endGateHold, GATE_HOLD_MS);
  }

  async function run(): Promise<void> {
    runQueued = false;
    if (disposed) return;
    const session = deps.session();
    const doc = session ? await readDocument() : null;
    if (!session || !doc) {
      endGateHold();
      if (session) scheduleAfterFailure();
      return;
    }
    publish({ running: true });
    let failure: RemoteFailure | null = null;
    let deferred = false;
    let again = false;
    const note = (f: RemoteFailure | null) => {
      if (failure === null) failure = f;
      return f === "session";
    };
    try {
      await (async () => {
        const receipt = doc.consent.pending;
        if (receipt) {
          const sent = await sendReceipt(session, receipt);
          if (sent === "session") return note("session");
          if (sent === "pending" || sent === "failed") note("transient");
        }
        const checked = await consentCheck(session);
        if (note(checked.failure)) return;
        if (note(await cloudDeletions(session))) return;
        const generated = await deps.generated.sync(session.remote, session.accountId);
        if (!generated.ok && note(generated.failure)) return;
        const complete = generated.ok && deps.generated.isComplete();
        if (
          checked.value === "withdrawn" ||
          (checked.value === "affirmed" && (snapshot.declined || snapshot.pending === "withdrawn"))
        ) {
          if (note(await reconcile(session, complete))) return;
        }
        if (checked.value === "affirmed" && snapshot.consent !== "affirmed") again = true;
        if (uploadingOn(checked.value)) {
          const uploaded = await uploads(session, checked.value);
          deferred = uploaded.deferred;
          if (uploaded.failure !== null && uploaded.failure !== "transient")
            return note(uploaded.failure);
          note(uploaded.failure);
        }
        return false;
      })();
    } catch {
      note("transient");
    }
    const runFailure = failure as RemoteFailure | null;
    publish({ running: false, lastFailure: runFailure ?? (deferred ? "transient" : null) });
    if (runFailure !== null) scheduleAfterFailure();
    else {
      failedRuns = 0;
      const dues = [...backoff.values()].map((b) => b.dueMs);
      schedule(deferred && dues.length > 0 ? Math.min(...dues) : null);
    }
    if (again) queueRun();
  }

  function queueRun(): void {
    if (runQueued || disposed) return;
    runQueued = true;
    void enqueue(run);
  }

  function choose(action: ConsentAction, locale: InterfaceLocale): Promise<ChoiceResult> {
    savingChoice = true;
    publish({ choice: "saving" });
    return enqueue(async () => {
      let result: ChoiceResult = "failed";
      try {
        result = await record(action, locale);
      } catch {
        result = "failed";
      } finally {
        savingChoice = false;
      }
      publish({ choice: result === "recorded" ? "idle" : result });
      return result;
    });
  }

  async function record(action: ConsentAction, locale: InterfaceLocale): Promise<ChoiceResult> {
    const declinesBefore = declines;
    const session = deps.session();
    if (!session) return "session";
    let receipt: Receipt | null = null;
    const written = await updateDocument((doc) => {
      const pending = doc.consent.pending;
      if (
        pending &&
        pending.action === action &&
        pending.locale === locale &&
        pending.policyVersion === RIDE_CONSENT_POLICY
      ) {
        receipt = pending;
        return doc;
      }
      const made = newReceipt(action, locale);
      receipt = made;
      return { ...doc, consent: { ...doc.consent, pending: made } };
    });
    if (!written || receipt === null) return "failed";
    const sent = await sendReceipt(session, receipt);
    const result: ChoiceResult = sent === "reauth" ? "session" : sent;
    if (result === "recorded" && action === "affirmed") {
      if (declines === declinesBefore && localDecline) {
        localDecline = false;
        const doc = await deps.partition.rideSync.read();
        publish({ declined: doc.ok ? doc.value.consent.declinedAt !== undefined : false });
      }
      trigger("consent");
    }
    if (result === "pending") scheduleAfterFailure();
    return result;
  }

  function trigger(reason: SyncTrigger): void {
    if (disposed) return;
    if (reason === "retry" || reason === "foreground" || reason === "consent") {
      backoff.clear();
      failedRuns = 0;
    }
    if (reason === "binding") {
      if (snapshot.choice === "session") publish({ choice: "idle" });
      if (snapshot.consentCheck !== "done") holdGate();
    }
    queueRun();
  }

  return {
    getSnapshot: () => snapshot,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    trigger,
    affirm: (locale) => choose("affirmed", locale),
    withdraw: (locale) => choose("withdrawn", locale),
    decline() {
      declines += 1;
      return enqueue(async () => {
        let withdrawal = false;
        const written = await updateDocument((doc) => {
          const pending = doc.consent.pending;
          let kept = pending;
          if (pending?.action === "affirmed") {
            kept = newReceipt("withdrawn", pending.locale);
            withdrawal = true;
          }
          const declinedAt = new Date(now()).toISOString();
          return { ...doc, consent: kept ? { declinedAt, pending: kept } : { declinedAt } };
        });
        if (!written) {
          localDecline = true;
          publish({ declined: true });
        }
        publish({ choice: "idle" });
        if (withdrawal) queueRun();
      });
    },
    clearChoice() {
      if (!savingChoice) publish({ choice: "idle" });
    },
    async refreshConsent() {
      const session = deps.session();
      if (!session || disposed) return;
      const checked = await consentCheck(session);
      if (checked.value === "affirmed") queueRun();
    },
    async whenIdle() {
      let seen: Promise<void>;
      do {
        seen = chain;
        await seen;
      } while (seen !== chain);
    },
    dispose() {
      disposed = true;
      schedule(null);
      if (gateTimer !== null) deps.timers.clearTimeout(gateTimer);
      gateTimer = null;
      listeners.clear();
    },
  };
}

function withoutPending(consent: RideSync["consent"]): RideSync["consent"] {
  return consent.declinedAt === undefined ? {} : { declinedAt: consent.declinedAt };
}

function withoutDecline(consent: RideSync["consent"]): RideSync["consent"] {
  return consent.pending === undefined ? {} : { pending: consent.pending };
}
