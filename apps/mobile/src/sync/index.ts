export {
  createRideSyncQueue,
  backoffDelay,
  BACKOFF_FIRST_MS,
  BACKOFF_MAX_MS,
  GATE_HOLD_MS,
} from "./queue";
export { planUpload, localOnlyReason, sameRideRow, rideFilePath } from "./plan";
export type { LocalOnlyContext, LocalOnlyReason, PlanContext, UploadPlan } from "./plan";
export { uploadRide } from "./upload";
export type { UploadContext, UploadOutcome, WorkoutEnsured } from "./upload";
export {
  setRideSyncQueue,
  currentRideSyncQueue,
  currentRideSyncPartition,
  useRideSync,
  subscribeRideSync,
  getRideSyncSnapshot,
  triggerRideSync,
  rideSyncActions,
} from "./facade";
export { connectRideSync, ensureRideSyncQueue, guardedRemote, NO_GENERATED_SYNC } from "./wiring";
export type { RideSyncPorts } from "./wiring";
export { listBackups, downloadBackup, readBackup, BACKUP_PAGE_SIZE } from "./backups";
export type { BackupFailure, BackupResult, BackupRide } from "./backups";
export { cloudLabel, cloudNotice, offersCloudRetry, uploadingWanted } from "./labels";
export type { CloudStrings } from "./labels";
export { RIDE_CONSENT_POLICY, RIDE_CLOUD_V1 } from "./consent";
export type {
  ChoiceResult,
  GeneratedSyncHooks,
  WorkoutRemote,
  RideSyncQueue,
  RideSyncQueueDependencies,
  RideSyncSnapshot,
  SyncSession,
  SyncTimers,
  SyncTrigger,
} from "./types";
export { AccountBackups, connectAccountBackups, BACKUP_REQUEST_TIMEOUT_MS } from "./AccountBackups";
export type { AccountBackupsPorts, AccountBackupsProps, ShareBackup } from "./AccountBackups";
export { CloudRidesChoice, closesPanel, shownCloudStatus } from "./CloudRidesChoice";
export type { CloudRidesChoiceProps } from "./CloudRidesChoice";
