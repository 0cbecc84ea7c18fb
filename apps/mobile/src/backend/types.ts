import type { SupabaseClient } from "@supabase/supabase-js";

/** A backend client of the library, as every service receives it. */
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type BackendClient = SupabaseClient<any, any, any>;

/** Why a remote operation could not give an outcome. */
export type RemoteFailure = "session" | "transient" | "consent";

/** The result of every `RideSyncRemote` operation. */
export type RemoteResult<T> =
  | { readonly ok: true; readonly value: T }
  | { readonly ok: false; readonly failure: RemoteFailure };

/** A row as the backend returns it; its callers decode it. */
export type RemoteRow = Readonly<Record<string, unknown>>;

/** An FTP record row of `ftp_records`. */
export interface FtpRecordRow {
  readonly id: string;
  readonly rider_id: string;
  readonly watts: number;
  readonly effective_at: string;
  readonly source: "manual";
  readonly reason: "update";
}

/** A ride row of `rides`; keys as the sync plan writes them. */
export type RideRow = RemoteRow & { readonly id: string };

/** A generated-workout row of `rider_workouts`. */
export type RiderWorkoutRow = RemoteRow & { readonly id: string };

/** The body of the attestation function. */
export interface AttestBody {
  readonly rideId: string;
  readonly byteCount: number;
  readonly sha256: string;
}

/** The consent receipt sent to the consent function. */
export type ConsentBody = Readonly<Record<string, unknown>>;

export type RideLookup = { readonly exists: true; readonly row: RemoteRow } | { readonly exists: false };
export type FtpInsert = "inserted" | "duplicate" | "conflict";
export type FitUpload = "stored" | "duplicate" | "refused";
export type Attestation = "completed" | "no_change" | "object_conflict" | "object_not_found";
export type RideInsert = "inserted" | "duplicate" | "rejected";
export type ConsentState = "affirmed" | "withdrawn";
export type StoredConsent = ConsentState | "none";
export type ConsentRecording = { readonly state: ConsentState } | "reauth" | "conflict";
export type WorkoutInsert =
  | { readonly kind: "inserted" }
  | { readonly kind: "rejected" }
  | { readonly kind: "duplicate"; readonly row: RemoteRow };
export type WorkoutDeletion = "deleted" | "has_rides";
export type RideDeletion = "deleted" | "blocked";

/** Backend answers about rides, FTP records, consents, rider workouts and ride files; never rejects. */
export interface RideSyncRemote {
  rideExists(rideId: string, options?: { confirmAbsence?: boolean }): Promise<RemoteResult<RideLookup>>;
  insertFtp(record: FtpRecordRow): Promise<RemoteResult<FtpInsert>>;
  uploadFit(path: string, bytes: Uint8Array): Promise<RemoteResult<FitUpload>>;
  attest(body: AttestBody): Promise<RemoteResult<Attestation>>;
  insertRide(row: RideRow): Promise<RemoteResult<RideInsert>>;
  readConsent(): Promise<RemoteResult<StoredConsent>>;
  recordConsent(body: ConsentBody): Promise<RemoteResult<ConsentRecording>>;
  insertWorkout(row: RiderWorkoutRow): Promise<RemoteResult<WorkoutInsert>>;
  hideWorkout(id: string, hiddenAt: string): Promise<RemoteResult<void>>;
  deleteWorkout(id: string): Promise<RemoteResult<WorkoutDeletion>>;
  listWorkouts(): Promise<RemoteResult<readonly RemoteRow[]>>;
  deleteFit(path: string): Promise<RemoteResult<void>>;
  deleteRide(id: string): Promise<RemoteResult<RideDeletion>>;
  /** The SHA-256 hex of the stored object, or null when there is none. */
  storedFitSha(path: string): Promise<RemoteResult<string | null>>;
  /** True once every operation abandoned at its deadline has settled, false after ms. */
  settled(ms: number): Promise<boolean>;
}

/** What `createSupabaseRideSyncRemote` needs besides the client. */
export interface RideSyncRemoteOptions {
  readonly sha256Bytes: (bytes: Uint8Array) => string;
  readonly timeoutMs?: number;
}

/** The HTTP status and error code of a failed backend function call. */
export interface FunctionAnswer {
  readonly status: number;
  readonly code: string | null;
}
