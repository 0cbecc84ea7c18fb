export { blobBytes, fieldOf, functionAnswer } from "./answers";
export { platformTimers, settleWithin, TIMED_OUT, withinCallDeadline } from "./deadline";
export type { Timers } from "./deadline";
export {
  createSupabaseRideSyncRemote,
  PROBE_RIDE_ID,
  REMOTE_TIMEOUT_MS,
  WORKOUT_PAGE_SIZE,
} from "./rideSyncRemote";
export type {
  Attestation,
  AttestBody,
  BackendClient,
  ConsentBody,
  ConsentRecording,
  ConsentState,
  FitUpload,
  FtpInsert,
  FtpRecordRow,
  FunctionAnswer,
  RemoteFailure,
  RemoteResult,
  RemoteRow,
  RideDeletion,
  RideInsert,
  RideLookup,
  RideRow,
  RideSyncRemote,
  RideSyncRemoteOptions,
  RiderWorkoutRow,
  StoredConsent,
  WorkoutDeletion,
  WorkoutInsert,
} from "./types";
