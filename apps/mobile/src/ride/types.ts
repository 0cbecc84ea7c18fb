import type { TrainerCapabilities } from "../ble/types";

/** The trainer a clearance was granted for: its label, a frozen copy of its capabilities and its link generation. */
export interface ClearedTrainer {
  readonly label: string;
  readonly capabilities: TrainerCapabilities;
  readonly connectionGeneration: number;
}

/** Whether the system granted the ride notification when the clearance was made. */
export type ClearanceNotification = "active" | "notification-denied";

/** Frozen permission to start one ride, made at the end of the preflight countdown and consumed by the start. */
export interface Clearance {
  readonly workoutVersionId: string;
  readonly contentHash: string;
  readonly ftpRecordId: string;
  readonly ftpWatts: number;
  readonly assessment: boolean;
  readonly firstTargetWatts: number;
  readonly trainer: ClearedTrainer | null;
  readonly heartRateConnected: boolean;
  readonly notification: ClearanceNotification;
  readonly availableBytes: number;
  readonly clearedAtWallMs: number;
}

/** Why a ride stopped or could not start, as the cockpit shows it. */
export type RideFailure = "preflight" | "recording" | "trainer" | "runtime" | "target-changed";

/** What became of the ride's recording. */
export type RidePersistence = "idle" | "saving" | "discarded" | "failed" | "sealed" | "finalized";

/** The controller's status of the current ride, held by the cockpit store. */
export interface RideStatus {
  readonly busy: boolean;
  readonly failure: RideFailure | null;
  readonly persistence: RidePersistence;
  readonly rideId: string | null;
}
