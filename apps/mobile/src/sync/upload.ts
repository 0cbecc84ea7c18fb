import type { RemoteFailure, RemoteResult, RideRow, RideSyncRemote } from "../backend";
import type { ComposableWorkout } from "../catalog";
import type { FitFileRead } from "../finalizer/fitFiles";
import type { LocalRide } from "../rider/schemas";
import {
  planUpload,
  rideFilePath,
  sameRideRow,
  type LocalOnlyReason,
  type PlanContext,
} from "./plan";

/** How ensuring a generated workout's row went. */
export type WorkoutEnsured = "inserted" | "unchanged" | "rejected";

/** Where one ride's upload ended. */
export type UploadOutcome =
  | { readonly kind: "local"; readonly reason: LocalOnlyReason }
  | { readonly kind: "synced" }
  | { readonly kind: "quarantined"; readonly reason: "file_mismatch" | "rejected" }
  | { readonly kind: "failed"; readonly failure: RemoteFailure };

/** What uploading one ride needs besides its plan. */
export interface UploadContext extends PlanContext {
  readonly remote: RideSyncRemote;
  readonly ensureWorkout: (workout: ComposableWorkout) => Promise<RemoteResult<WorkoutEnsured>>;
  readonly readFit: (ride: LocalRide) => Promise<FitFileRead>;
}

const SYNCED: UploadOutcome = { kind: "synced" };
const failed = (failure: RemoteFailure): UploadOutcome => ({ kind: "failed", failure });
const quarantined = (reason: "file_mismatch" | "rejected"): UploadOutcome => ({
  kind: "quarantined",
  reason,
});

/** Null to go on, or the outcome that ends the ride. */
type Step = UploadOutcome | null;

async function compareStored(
  context: UploadContext,
  path: string,
  row: RideRow,
): Promise<UploadOutcome> {
  const stored = await context.remote.storedFitSha(path);
  if (!stored.ok) return failed(stored.failure);
  if (stored.value === null || stored.value === row.file_sha256) return failed("transient");
  return quarantined("file_mismatch");
}

async function uploadPath(
  context: UploadContext,
  path: string,
  row: RideRow,
  bytes: Uint8Array,
): Promise<Step> {
  const body = {
    rideId: row.id,
    byteCount: row.file_byte_count as number,
    sha256: row.file_sha256 as string,
  };
  for (let attempt = 0; attempt < 2; attempt++) {
    const uploaded = await context.remote.uploadFit(path, bytes);
    if (!uploaded.ok) return failed(uploaded.failure);
    const attested = await context.remote.attest(body);
    if (!attested.ok) return failed(attested.failure);
    if (attested.value === "completed" || attested.value === "no_change") return null;
    if (attested.value === "object_conflict") return compareStored(context, path, row);
    if (uploaded.value === "refused") {
      const consent = await context.remote.readConsent();
      if (!consent.ok) return failed(consent.failure);
      return consent.value === "affirmed" ? quarantined("file_mismatch") : failed("consent");
    }
  }
  return failed("transient");
}

async function attestOnly(context: UploadContext, path: string, row: RideRow): Promise<Step> {
  const attested = await context.remote.attest({
    rideId: row.id,
    byteCount: row.file_byte_count as number,
    sha256: row.file_sha256 as string,
  });
  if (!attested.ok) return failed(attested.failure);
  if (attested.value === "completed" || attested.value === "no_change") return null;
  if (attested.value === "object_not_found") return quarantined("file_mismatch");
  const compared = await compareStored(context, path, row);
  return compared.kind === "failed" ? compared : quarantined("file_mismatch");
}

/** Puts one ride in the cloud: FTP row, generated workout, FIT object and ride row, in two rounds at most. */
export async function uploadRide(ride: LocalRide, context: UploadContext): Promise<UploadOutcome> {
  const plan = planUpload(ride, context);
  if (plan.kind === "local") return plan;
  const path = rideFilePath(context.accountId, ride.rideId);
  for (let round = 0; round < 2; round++) {
    const existing = await context.remote.rideExists(ride.rideId);
    if (!existing.ok) return failed(existing.failure);
    if (existing.value.exists)
      return sameRideRow(existing.value.row, plan.ride) ? SYNCED : quarantined("rejected");
    const ftp = await context.remote.insertFtp(plan.ftp);
    if (!ftp.ok) return failed(ftp.failure);
    if (ftp.value === "conflict") return quarantined("rejected");
    let workoutInserted = false;
    if (plan.workout) {
      const ensured = await context.ensureWorkout(plan.workout);
      if (!ensured.ok) return failed(ensured.failure);
      if (ensured.value === "rejected") return quarantined("rejected");
      workoutInserted = ensured.value === "inserted";
    }
    const fit = await context.readFit(ride);
    if (fit.kind === "unreadable") return failed("transient");
    const stored =
      fit.kind === "intact"
        ? await uploadPath(context, path, plan.ride, fit.bytes)
        : await attestOnly(context, path, plan.ride);
    if (stored) return stored;
    const inserted = await context.remote.insertRide(plan.ride);
    if (!inserted.ok) return failed(inserted.failure);
    if (inserted.value === "inserted") return SYNCED;
    if (inserted.value === "rejected" && (!plan.workout || (round === 1 && !workoutInserted)))
      return quarantined("rejected");
  }
  return failed("transient");
}
