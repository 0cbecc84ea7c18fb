import type { RideContent } from "@corvanta/domain";
import type { BleSession } from "../ble/types";
import type { FinalizeOutcome, PendingRecordingState } from "../finalizer/finalizer";
import type { RecoveryChoice } from "../journal/journal";
import type { Clearance } from "../ride/types";
import type { BlePermission } from "./checks";

/** The linked trainer as the session group tracks it. */
export interface TrainerLink {
  readonly label: string;
  readonly connectionGeneration: number | null;
}

/** An interrupted recording and what its recovery offers. */
export interface InterruptedRecording {
  readonly recordingId: string;
  readonly choices: readonly RecoveryChoice[];
}

/** A recovery read: the interrupted recording (or null), or a failure to read the journal. */
export type InterruptedRead =
  | { readonly ok: true; readonly value: InterruptedRecording | null }
  | { readonly ok: false };

/** The finalizer's answer for a saved interrupted recording, or why it was not saved. */
export type SaveInterruptedOutcome = FinalizeOutcome | { readonly kind: "not-offered" } | { readonly kind: "seal-failed" };

/** The ride session group as the preflight uses it. */
export interface PreflightSession {
  readonly ble: BleSession;
  getClearance(): Clearance | null;
  setClearance(clearance: Clearance | null): void;
  getTrainerLink(): TrainerLink | null;
  setTrainerLink(link: TrainerLink | null): void;
  readonly ride: {
    /** A ride owns the session. */
    isActive(): boolean;
  };
  /** The recording a ride left behind, with what its recovery offers; null while a ride is active. */
  interrupted(): Promise<InterruptedRead>;
  /** Seals the left-behind recording as ended early and finalizes it, when its recovery offers that. */
  saveInterrupted(recordingId: string): Promise<SaveInterruptedOutcome>;
}

/** The ride session host: one attachment per mounted preflight. */
export interface PreflightHost {
  attach(): Promise<{ readonly session: PreflightSession; detach(): void }>;
}

/** A workout version as the catalog gives it. */
export interface PreflightWorkout {
  readonly preview: { readonly name: string };
  readonly content: RideContent;
}

/** The current catalog source's two look-ups. */
export interface PreflightCatalog {
  getVersion(versionId: string): PreflightWorkout | null;
  loadVersion(versionId: string): Promise<PreflightWorkout | null>;
}

/** The rider's current FTP, with the record's source when known. */
export interface PreflightFtp {
  readonly ftpWatts: number;
  readonly recordId: string;
  readonly source?: string;
}

/** Where the preflight leads the rider. */
export type PreflightTarget =
  | { readonly kind: "library" }
  | { readonly kind: "settings"; readonly section?: string }
  | { readonly kind: "results"; readonly rideId: string; readonly from: "preflight" }
  | { readonly kind: "ride"; readonly versionId: string };

/** The notification permission: always "active" on the desktop. */
export type NotificationPermission = "active" | "idle" | "denied";

/** Everything the preflight reaches outside itself. */
export interface PreflightPorts {
  readonly host: PreflightHost;
  catalog(): PreflightCatalog | null;
  currentFtp(): PreflightFtp | null;
  sha256Text(text: string): string;
  /** Free bytes; rejects when unknown. */
  availableBytes(): Promise<number>;
  inspectRecording(): Promise<PendingRecordingState>;
  finalizeRecording(recordingId: string): Promise<FinalizeOutcome>;
  discardRecording(recordingId: string | null): Promise<boolean>;
  checkBlePermissions(): Promise<BlePermission>;
  requestBlePermissions(): Promise<BlePermission>;
  readNotificationPermission(): Promise<NotificationPermission>;
  requestNotificationPermission(): Promise<NotificationPermission>;
  /** Monotonic milliseconds. */
  now(): number;
  wallNow(): number;
  /** Vibrates for the announced number (0 for go). */
  haptic(n: number): void;
  /** Tells a screen reader the number (0 for go). */
  announce(n: number): void;
  openOsSettings(): Promise<void>;
  navigate(target: PreflightTarget): void;
}
