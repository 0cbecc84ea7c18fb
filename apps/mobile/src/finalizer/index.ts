export { buildFinalizedRide } from "./build";
export type { BuildResult, FinalizeInput } from "./build";
export { subscribeRideChanges } from "./changes";
export type { RideChange } from "./changes";
export { connectRideFinalizer, getRideFinalizer, getRideFitFiles } from "./current";
export type { RideFinalizerPorts } from "./current";
export { createRideFinalizer } from "./finalizer";
export type {
  DeleteOutcome,
  FinalizeOutcome,
  PendingRecordingState,
  RideFinalizer,
  RideFinalizerDependencies,
  RideListing,
} from "./finalizer";
export { belongsToRide, createRideFitFiles } from "./fitFiles";
export type {
  FitFileRead,
  FitFileStatus,
  RideFitFiles,
  RideFitFilesDependencies,
} from "./fitFiles";
export {
  elapsedOrdinalsFor,
  replayIntoFitWriter,
  replayMetrics,
  withoutOverwrittenSamples,
} from "./replay";
export {
  bestEfforts,
  blank,
  readReview,
  reviewedMetrics,
  reviewKey,
  reviewParser,
  saveReview,
  summarize,
  windows,
} from "./review";
export type { BestEffort, ReviewSample, ReviewStats, ReviewSummary, RideReview } from "./review";
