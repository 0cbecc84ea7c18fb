export { Channel, installTransport, invoke, webViewTransport } from "./ipc";
export type { IpcArgs, IpcTransport } from "./ipc";
export { CloseRequestedEvent, DesktopWindow, getCurrentWindow } from "./window";
export type { UnlistenFn } from "./window";
export {
  clientPlatform,
  desktop,
  ensureRandomUuid,
  isDesktopPlatform,
  publishPlatform,
} from "./platform";
export type { DesktopPlatform } from "./platform";
export { FALLBACK_EN, FALLBACK_ES, startDesktop } from "./entry";
export type { EntryDependencies } from "./entry";
export { base64ToBytes, bytesToBase64 } from "./base64";
export {
  clearBackupShare,
  createNativeLocalStoreDependencies,
  deleteItemAsync,
  editable,
  File,
  fileSystem,
  FIT_URI_PREFIX,
  getItemAsync,
  isAvailableAsync,
  keyboardControl,
  nativeFileShare,
  Paths,
  setItemAsync,
  shareAsync,
  shareBackup,
  createRideResources,
  createTransport,
} from "./ports";
export type {
  BackupIdentity,
  Invoke,
  KeyboardControl,
  LocalFileSystem,
  PickedFile,
  PickResult,
} from "./ports";
export { installShims, NO_RIDE, setCloseGuardRide } from "./shims";
export type { CloseGuardRide, LocaleSource, ShimDependencies } from "./shims";
export { createClient, createPresenceSocketClass, defaultTransportPorts, desktopFetch, PresenceSocket } from "./backend";
export type { HostChannel, PresenceSocketLike, TransportPorts } from "./backend";
export { createNativeAuthStore, createProviders, documentLifecycle, erasePhone, startNativeAuth } from "./auth";
export type { EraseDependencies, KeyTarget, NativeAuthDependencies, RideControlPorts } from "./auth";
