import type { FtpRecord, InterfaceLocale } from "@corvanta/domain";

import type { RemoteFailure, RemoteResult, RideSyncRemote, StoredConsent } from "../backend";
import type { ComposableWorkout } from "../catalog";
import type { FitFileRead } from "../finalizer/fitFiles";
import type { Partition } from "../rider/partition";
import type { LocalRide, RideSyncEntry } from "../rider/schemas";
import type { WorkoutEnsured } from "./upload";

/** What screens read of the sync queue; replaced as a whole on each change. */
export interface RideSyncSnapshot {
  readonly consent: "unknown" | StoredConsent;
  readonly consentCheck: "idle" | "checking" | "done" | "failed";
  readonly holdGate: boolean;
  readonly declined: boolean;
  readonly pending: "affirmed" | "withdrawn" | null;
  readonly document: "loading" | "ready" | "unreadable";
  readonly entries: ReadonlyMap<string, RideSyncEntry>;
  readonly absent: ReadonlySet<string>;
  readonly lastFailure: RemoteFailure | null;
  readonly running: boolean;
  readonly choice: "idle" | "saving" | "pending" | "failed" | "session";
}

/** Why a run was asked for. */
export type SyncTrigger =
  "binding" | "foreground" | "finalized" | "deleted" | "workouts" | "retry" | "consent";

/** How recording the rider's cloud choice ended. */
export type ChoiceResult = "recorded" | "pending" | "failed" | "session";

/** The bound session as the queue uses it. */
export interface SyncSession {
  readonly accountId: string;
  readonly remote: RideSyncRemote;
  isCurrent(): boolean;
}

/** The `rider_workouts` operations of the remote. */
export type WorkoutRemote = Pick<
  RideSyncRemote,
  "insertWorkout" | "hideWorkout" | "deleteWorkout" | "listWorkouts"
>;

/** The generated-workout hooks the queue calls. */
export interface GeneratedSyncHooks {
  sync(remote: WorkoutRemote, accountId: string): Promise<RemoteResult<unknown>>;
  workoutOf(versionId: string): ComposableWorkout | null;
  isComplete(): boolean;
  ensureWorkout(
    remote: Pick<RideSyncRemote, "insertWorkout">,
    accountId: string,
    workout: ComposableWorkout,
  ): Promise<RemoteResult<WorkoutEnsured>>;
}

/** Timers the queue schedules on. */
export interface SyncTimers {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

/** Everything one partition's queue works with. */
export interface RideSyncQueueDependencies {
  readonly partition: Pick<Partition, "rideSync" | "pendingDeletions">;
  /** The finalized local rides, or null when they cannot be listed. */
  readonly listRides: () => Promise<readonly LocalRide[] | null>;
  readonly ftpRecords: () => readonly FtpRecord[];
  readonly isUploadableVersion: (versionId: string) => boolean;
  readonly generated: GeneratedSyncHooks;
  readonly readFit: (ride: LocalRide) => Promise<FitFileRead>;
  readonly session: () => SyncSession | null;
  readonly client: { readonly release: string; readonly platform: "macos" | "windows" };
  readonly clock: { nowMs(): number };
  readonly randomBytes: (n: number) => Uint8Array;
  /** Moves a corrupt "ride-sync" document aside; true when it is gone. */
  readonly quarantineDocument: () => Promise<boolean>;
  readonly timers: SyncTimers;
}

/** One partition's ride sync queue. */
export interface RideSyncQueue {
  getSnapshot(): RideSyncSnapshot;
  subscribe(listener: () => void): () => void;
  trigger(reason: SyncTrigger): void;
  affirm(locale: InterfaceLocale): Promise<ChoiceResult>;
  withdraw(locale: InterfaceLocale): Promise<ChoiceResult>;
  decline(): Promise<void>;
  clearChoice(): void;
  refreshConsent(): Promise<void>;
  /** Resolves once the queue's chain has nothing left to run. */
  whenIdle(): Promise<void>;
  dispose(): void;
}
