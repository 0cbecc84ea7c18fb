export { createAppStatePort, mapAppStateToRuntimeSignal } from "./appState";
export type { AppStatePort, AppStateWord, RuntimeSignal } from "./appState";
export { RELEASED_DURING_CREATION, createSessionHost } from "./host";
export type { HostedController, SessionAttachment, SessionHost, SessionHostDependencies } from "./host";
export {
  connectRideSession,
  createNativeRideSession,
  createRideSessionHost,
  getRideSessionHost,
} from "./native";
export type {
  RememberedDeviceParts,
  RideResources,
  RideSessionHost,
  RideSessionPorts,
} from "./native";
export { assembleRideSession, isRideSessionIdle } from "./rideSession";
export type {
  RideHostSnapshot,
  RideSession,
  RideSessionParts,
  SaveInterruptedOutcome,
} from "./rideSession";
export { createBackgroundRuntime, registerStopActionHandler } from "./runtime";
export type {
  BackgroundRuntime,
  BackgroundRuntimeDependencies,
  KeepAwakePort,
  RideNotificationPort,
} from "./runtime";
export { createTimerPort } from "./timers";
export type { TimerPort } from "./timers";
