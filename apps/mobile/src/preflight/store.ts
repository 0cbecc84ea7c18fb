import type { RideContent } from "@corvanta/domain";
import type { BleCandidate, BleRole, RememberedTrainer, TrainerCapabilities } from "../ble/types";
import { initialChecks, type CheckId, type CheckStatus, type FinalizeFailureReason, type PreflightCheck, type PreflightChecks } from "./checks";
import { IDLE_COUNTDOWN, type Countdown } from "./countdown";
import type { PreflightFtp } from "./ports";

/** The preflight's frozen state. */
export interface PreflightSnapshot {
  readonly checks: PreflightChecks;
  readonly workoutName: string | null;
  /** Verified content only. */
  readonly content: RideContent | null;
  readonly ftp: PreflightFtp | null;
  readonly availableBytes: number | null;
  readonly remembered: RememberedTrainer | null;
  readonly trainerLabel: string | null;
  readonly trainerless: boolean;
  readonly capabilities: TrainerCapabilities | undefined;
  readonly connectionGeneration: number | null;
  readonly trainerCandidates: readonly BleCandidate[];
  readonly heartRateCandidates: readonly BleCandidate[];
  readonly scanning: BleRole | null;
  readonly trainerScanCompleted: boolean;
  readonly firstTargetWatts: number | null;
  readonly confirmed: boolean;
  readonly countdown: Countdown;
  readonly handedOver: boolean;
  readonly pendingRecordingId: string | null;
  readonly finalizing: boolean;
  readonly finalizeFailure: FinalizeFailureReason | null;
}

export const INITIAL_SNAPSHOT: PreflightSnapshot = Object.freeze({
  checks: initialChecks(),
  workoutName: null,
  content: null,
  ftp: null,
  availableBytes: null,
  remembered: null,
  trainerLabel: null,
  trainerless: false,
  capabilities: undefined,
  connectionGeneration: null,
  trainerCandidates: Object.freeze([]),
  heartRateCandidates: Object.freeze([]),
  scanning: null,
  trainerScanCompleted: false,
  firstTargetWatts: null,
  confirmed: false,
  countdown: IDLE_COUNTDOWN,
  handedOver: false,
  pendingRecordingId: null,
  finalizing: false,
  finalizeFailure: null,
});

/** The preflight's state for `useSyncExternalStore`. */
export interface PreflightStore {
  getSnapshot(): PreflightSnapshot;
  getCheck(id: CheckId): PreflightCheck;
  checkStatus(id: CheckId): CheckStatus;
  subscribe(listener: () => void): () => void;
  /** Merges a patch; listeners run only when a field changed. */
  update(patch: Partial<PreflightSnapshot>): void;
  /** Replaces one check. */
  check(next: PreflightCheck): void;
}

const sameCheck = (a: PreflightCheck, b: PreflightCheck) =>
  a.status === b.status && a.reason === b.reason && a.recovery === b.recovery;

/** Makes the preflight store; snapshots are frozen and replaced on every change. */
export function createPreflightStore(initial: PreflightSnapshot = INITIAL_SNAPSHOT): PreflightStore {
  let snapshot = initial;
  const listeners = new Set<() => void>();
  const publish = (next: PreflightSnapshot) => {
    snapshot = Object.freeze(next);
    for (const listener of [...listeners]) listener();
  };
  return {
    getSnapshot: () => snapshot,
    getCheck: (id) => snapshot.checks[id],
    checkStatus: (id) => snapshot.checks[id].status,
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    update(patch) {
      const keys = Object.keys(patch) as (keyof PreflightSnapshot)[];
      if (keys.every((key) => Object.is(snapshot[key], patch[key]))) return;
      publish({ ...snapshot, ...patch });
    },
    check(next) {
      if (sameCheck(snapshot.checks[next.id], next)) return;
      publish({ ...snapshot, checks: Object.freeze({ ...snapshot.checks, [next.id]: next }) });
    },
  };
}
