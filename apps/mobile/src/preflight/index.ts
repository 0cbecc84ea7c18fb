export {
  adapterCheck,
  blePermissionCheck,
  check,
  CHECK_IDS,
  contentCheck,
  evaluate,
  ftpCheck,
  heartRateCheck,
  initialChecks,
  JOURNAL_START_RESERVE_BYTES,
  notificationCheck,
  recordingCheck,
  SETTINGS_SECTION_BY_CHECK,
  settingsSectionOf,
  storageCheck,
  trainerCheck,
} from "./checks";
export type {
  BlePermission,
  CheckId,
  CheckReason,
  CheckStatus,
  FinalizeFailureReason,
  NotificationState,
  PreflightCheck,
  PreflightChecks,
  PreflightEvaluation,
  Recovery,
  TrainerFacts,
} from "./checks";
export { makeClearance } from "./clearance";
export { countdownSeconds, createCountdown, IDLE_COUNTDOWN } from "./countdown";
export type { Countdown, CountdownMachine, CountdownPhase } from "./countdown";
// The controller modules ("./controller", "./current") stay out of this index: the preflight route
// loads them as their own script chunk.
export type { PreflightController, PreflightControllerOptions } from "./controller";
export { connectPreflight } from "./connection";
export type { NativePreflightPorts } from "./connection";
export type {
  InterruptedRead,
  InterruptedRecording,
  NotificationPermission,
  PreflightCatalog,
  PreflightFtp,
  PreflightHost,
  PreflightPorts,
  PreflightSession,
  PreflightTarget,
  PreflightWorkout,
  SaveInterruptedOutcome,
  TrainerLink,
} from "./ports";
export { refreshBleChecks, refreshStaticChecks, testTrainerControl } from "./refresh";
export type { ReleaseTracking, StaticRefreshOptions } from "./refresh";
export { createPreflightRouteLifecycle, createPreflightNavigation, parsePreflightVersionId } from "./route";
export type { PreflightRouteLifecycle, PreflightRouter, RouteHref } from "./route";
export { createPreflightStore, INITIAL_SNAPSHOT } from "./store";
export type { PreflightSnapshot, PreflightStore } from "./store";
export { arrangeChecks, freeSpaceText, preflightViewModel } from "./viewModel";
export type { ArrangedChecks, PreflightRow, PreflightViewModel } from "./viewModel";
