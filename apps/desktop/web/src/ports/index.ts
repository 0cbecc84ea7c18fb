export { createFileSystem, fileSystem, FIT_URI_PREFIX } from "./fileSystem";
export type { LocalFileSystem } from "./fileSystem";
export { createNativeLocalStoreDependencies, createRandomBytesPort } from "./localStore";
export { createSecureStore, deleteItemAsync, getItemAsync, setItemAsync } from "./secureStore";
export {
  createDesktopFiles,
  File,
  isAvailableAsync,
  nativeFileShare,
  Paths,
  shareAsync,
} from "./files";
export type { PickedFile, PickResult } from "./files";
export { clearBackupShare, createBackupShare, shareBackup } from "./backups";
export type { BackupIdentity } from "./backups";
export { editable, keyboardControl } from "./keyboard";
export type { KeyboardControl } from "./keyboard";
export { createRideResources } from "./rideResources";
export { createTransport } from "./bleTransport";
export type { Invoke } from "./invoke";
export { chooseVoice, nativeAudio } from "./audio";
export type { AudioEnvironment, VoiceLike } from "./audio";
export { createNativeWebRtcTransport } from "./webrtc";
export type { WebRtcEnvironment } from "./webrtc";
export { createAnnouncer, createPreflightPorts } from "./preflight";
