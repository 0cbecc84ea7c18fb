export {
  DIFFERENT_RIDE_ACTIVE,
  RIDE_CONTROLLER_UNAVAILABLE,
  attachProductCockpit,
  subscribeToFinalization,
} from "./attach";
export {
  getCockpitIntentPort,
  peekLastIntent,
  resetCockpitIntentProvider,
  setCockpitIntentProvider,
} from "./intentPort";
export type { CockpitIntentProvider } from "./intentPort";
export { canShowRideStart, rideBlocksNavigation, rideHidesTabBar } from "./policy";
export {
  IDLE_RIDE_STATUS,
  RAW_POWER_WINDOW_MS,
  SEEK_CONFIRM_WINDOW_MS,
  TRACE_SECONDS,
  createCockpitStore,
  getCockpitStore,
} from "./store";
export type {
  CockpitSnapshot,
  CockpitStore,
  CockpitTelemetry,
  RingSample,
  SeekPreview,
  TraceEntry,
} from "./store";
export {
  INSTRUCTION_FRESH_SECONDS,
  LIVE_DATA_WINDOW_MS,
  ON_TARGET_TOLERANCE,
  TRANSITION_WARNING_SECONDS,
  arrangeDock,
  controlLosesData,
  selectCockpit,
  selectCockpitControls,
} from "./view";
export type {
  CockpitControl,
  CockpitControlId,
  CockpitInput,
  CockpitScreen,
  CockpitState,
  CockpitTrainer,
  CockpitView,
  ControlsInput,
  Dock,
  IntervalSummary,
} from "./view";
