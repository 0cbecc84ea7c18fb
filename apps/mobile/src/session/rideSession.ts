import type { BleSession, BleSessionState } from "../ble/types";
import type { FinalizeOutcome, RideFinalizer } from "../finalizer";
import type { JournalResult, RecordingRecovery, RideJournal } from "../journal";
import type { RideController, RideSessionBundle } from "../ride/controller";
import type { Clearance, TrainerLink } from "../ride/types";
import type { BackgroundRuntime, RideNotificationPort } from "./runtime";

/** What the host shows of a ride session. */
export interface RideHostSnapshot {
  readonly ble: BleSessionState;
  readonly clearance: Clearance | null;
  readonly trainerLink: TrainerLink | null;
  readonly rideActive: boolean;
}

/** Why an interrupted recording was not saved, or the finalizer's answer once it was sealed. */
export type SaveInterruptedOutcome =
  | FinalizeOutcome
  | { readonly kind: "not-offered" }
  | { readonly kind: "seal-failed" };

/** The long-lived objects of rides: the Bluetooth session, runtime, clearance, trainer link and controller. */
export interface RideSession {
  readonly ble: BleSession;
  readonly runtime: BackgroundRuntime;
  readonly notifications: RideNotificationPort;
  readonly ride: RideController;
  getClearance(): Clearance | null;
  setClearance(clearance: Clearance | null): void;
  getTrainerLink(): TrainerLink | null;
  setTrainerLink(link: TrainerLink | null): void;
  snapshot(): RideHostSnapshot;
  /** The journal's recovery of a recording left behind, with its choices; null while a ride is active. */
  interrupted(): Promise<JournalResult<RecordingRecovery | null>>;
  /** Seals a left-behind recording as ended early and finalizes it, when its recovery offers that. */
  saveInterrupted(recordingId: string): Promise<SaveInterruptedOutcome>;
  teardown(): Promise<void>;
}

export interface RideSessionParts {
  readonly ble: BleSession;
  readonly runtime: BackgroundRuntime;
  readonly notifications: RideNotificationPort;
  readonly journal: RideJournal;
  readonly finalizer: Pick<RideFinalizer, "finalizePendingRide">;
  readonly createController: (bundle: RideSessionBundle) => RideController;
}

/** True when nothing runs: no ride, no scan, both roles idle, neither clearance nor trainer link. */
export function isRideSessionIdle(snapshot: RideHostSnapshot): boolean {
  const { ble } = snapshot;
  return (
    !snapshot.rideActive &&
    (ble.scan === null || !ble.scan.active) &&
    (ble.trainer === "idle" || ble.trainer === "torn-down") &&
    ble.heartRate === "idle" &&
    snapshot.clearance === null &&
    snapshot.trainerLink === null
  );
}

/** Groups the parts into a ride session, tracking the trainer link from the session's connection events. */
export function assembleRideSession(parts: RideSessionParts): RideSession {
  const { ble, runtime, journal, finalizer } = parts;
  let clearance: Clearance | null = null;
  let link: TrainerLink | null = null;
  let lastLabel: string | null = null;
  let highestGeneration = 0;

  const setTrainerLink = (next: TrainerLink | null) => {
    link = next;
    if (next !== null) lastLabel = next.label;
  };

  const stopTracking = ble.subscribe((event) => {
    if (event.type !== "connection" || event.role !== "trainer") return;
    const generation = event.connectionGeneration;
    if (generation < highestGeneration) return;
    highestGeneration = generation;
    const label = link?.label ?? lastLabel;
    const connected = event.status === "connected";
    setTrainerLink(connected && label !== null ? { label, connectionGeneration: generation } : null);
    if (
      clearance !== null &&
      clearance.trainer !== null &&
      !(connected && clearance.trainer.connectionGeneration === generation)
    )
      clearance = null;
  });

  const bundle: RideSessionBundle = {
    ble,
    runtime,
    getClearance: () => clearance,
    setClearance: (next) => {
      clearance = next;
    },
    getTrainerLink: () => link,
  };
  const ride = parts.createController(bundle);

  async function recovery(): Promise<JournalResult<RecordingRecovery | null>> {
    if (ride.isActive()) return { ok: true, value: null };
    return journal.recoverRecording();
  }

  return {
    ble,
    runtime,
    notifications: parts.notifications,
    ride,
    getClearance: bundle.getClearance,
    setClearance: bundle.setClearance,
    getTrainerLink: () => link,
    setTrainerLink,
    snapshot: () => ({ ble: ble.state(), clearance, trainerLink: link, rideActive: ride.isActive() }),
    interrupted: recovery,
    async saveInterrupted(recordingId) {
      const found = await recovery();
      if (!found.ok || found.value === null) return { kind: "not-offered" };
      const left = found.value;
      if (left.recordingId !== recordingId || !left.choices.includes("save-ended-early"))
        return { kind: "not-offered" };
      const wallMs = left.entries.at(-1)?.wallMs ?? left.snapshot.startedAtWallMs;
      const sealed = await journal.seal("ended_early", left.snapshot, wallMs);
      if (!sealed.ok) return { kind: "seal-failed" };
      return finalizer.finalizePendingRide(recordingId);
    },
    async teardown() {
      const stages: (() => unknown)[] = [
        stopTracking,
        () => ride.teardown(),
        () => runtime.teardown(),
        () => ble.teardown(),
        () => {
          clearance = null;
        },
        () => {
          link = null;
        },
      ];
      let first: { error: unknown } | null = null;
      for (const stage of stages) {
        try {
          await stage();
        } catch (error) {
          first ??= { error };
        }
      }
      if (first !== null) throw first.error;
    },
  };
}
