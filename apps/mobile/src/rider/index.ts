export {
  initRiderStore,
  getRiderStoreState,
  subscribeRiderStore,
  connectInterfaceLocale,
  reopenRiderStore,
  quarantineAndReopen,
  eraseRiderData,
  wipeAndReopen,
  saveProfile,
  setManualFtp,
  reopenIfFailed,
} from "./store";
export { createRiderStore, readWhenReady } from "./riderStore";
export type { InterfaceLocalePort, ProfilePatch, RiderStore, RiderStoreState } from "./riderStore";
export {
  classifyFtp,
  sortFtpRecordsNewestFirst,
  FTP_CONFIRM_MAX_WATTS,
  FTP_CONFIRM_MIN_WATTS,
  FTP_CONFIRM_RELATIVE_CHANGE,
  FTP_HARD_MAX_WATTS,
  FTP_HARD_MIN_WATTS,
} from "./ftp";
export type { FtpClassification } from "./ftp";
export {
  getCurrentFtp,
  notifyCurrentFtpChanged,
  setCurrentFtpProvider,
  subscribeCurrentFtp,
} from "./currentFtp";
export type { CurrentFtp } from "./currentFtp";
export { createPartition, compareFtpRecords } from "./partition";
export type { Partition, UpdatableDocument, WipeMode } from "./partition";
export { useCurrentFtp, useRiderStore, useUnitSystem } from "./hooks";
export * from "./schemas";
