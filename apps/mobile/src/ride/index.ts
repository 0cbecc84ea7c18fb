export {
  CLEARANCE_AGE_MS,
  CLOCK_PERIOD_MS,
  INTENSITY_SPACING_MS,
  ROAD_GRADE_MAX_PERCENT,
  ROAD_GRADE_MIN_PERCENT,
  createProductRideController,
} from "./controller";
export type {
  RideBle,
  RideController,
  RideControllerDependencies,
  RideRuntime,
  RideSessionBundle,
} from "./controller";
export { alignedTargetWatts, createTrainerCommands } from "./commands";
export type { TrainerCommand, TrainerCommandResult, TrainerCommands } from "./commands";
export { confirmationTargetWatts } from "./confirmation";
export { engineEventOf, parseRideIntent } from "./intents";
export type { RideIntent, RideIntentKind } from "./intents";
export { ACTIVE_RIDE_NOTIFICATION_COPY, TRAINERLESS_RIDE_NOTIFICATION_COPY } from "./notification";
export type { NotificationCopy } from "./notification";
export { createRideRecordingWriter, stampJournalEffects } from "./recordingWriter";
export type { RideRecordingWriter } from "./recordingWriter";
export {
  leaveErg,
  releaseControl,
  releaseTrainer,
  settleReleases,
  supportsSimulation,
  trackRelease,
} from "./releases";
export type { ControlSession } from "./releases";
export type {
  Clearance,
  ClearanceNotification,
  ClearedTrainer,
  RideFailure,
  RidePersistence,
  RideStatus,
  TrainerLink,
} from "./types";
