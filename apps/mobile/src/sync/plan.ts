import type { FtpRecord } from "@corvanta/domain";

import type { FtpRecordRow, RemoteRow, RideRow } from "../backend";
import type { ComposableWorkout } from "../catalog";
import type { LocalRide } from "../rider/schemas";

/** Why a ride stays on this device. */
export type LocalOnlyReason = "no-power" | "short" | "clock" | "version" | "ftp";

/** What the local-only rules look up. */
export interface LocalOnlyContext {
  readonly isUploadableVersion: (versionId: string) => boolean;
  readonly ftpRecords: readonly FtpRecord[];
}

/** What planning a ride also needs: the account and the rider's generated workouts. */
export interface PlanContext extends LocalOnlyContext {
  readonly accountId: string;
  readonly workoutOf: (versionId: string) => ComposableWorkout | null;
}

/** A ride that stays local, or the rows that put it in the cloud. */
export type UploadPlan =
  | { readonly kind: "local"; readonly reason: LocalOnlyReason }
  | {
      readonly kind: "upload";
      readonly workout: ComposableWorkout | null;
      readonly ftp: FtpRecordRow;
      readonly ride: RideRow;
    };

/** The object path of a ride's FIT file in the ride-files bucket. */
export const rideFilePath = (accountId: string, rideId: string): string =>
  `${accountId}/${rideId}.fit`;

/** The first reason the ride cannot go to the cloud, or null when it can. */
export function localOnlyReason(
  ride: LocalRide,
  context: LocalOnlyContext,
): LocalOnlyReason | null {
  if (ride.averagePowerWatts === null) return "no-power";
  if (
    ride.normalizedPowerWatts === null ||
    ride.maxPowerWatts === null ||
    ride.intensityFactor === null ||
    ride.tss === null
  )
    return "short";
  const spanSeconds = (Date.parse(ride.endedAt) - Date.parse(ride.startedAt)) / 1000;
  if (!(spanSeconds > 0) || ride.activeSeconds > spanSeconds) return "clock";
  if (!context.isUploadableVersion(ride.workoutVersionId)) return "version";
  if (!context.ftpRecords.some((r) => r.id === ride.ftpRecordId)) return "ftp";
  return null;
}

/** The FTP row and the ride row of an uploadable ride, or why it stays local. */
export function planUpload(ride: LocalRide, context: PlanContext): UploadPlan {
  const reason = localOnlyReason(ride, context);
  if (reason !== null) return { kind: "local", reason };
  const record = context.ftpRecords.find((r) => r.id === ride.ftpRecordId);
  const { averagePowerWatts, normalizedPowerWatts, maxPowerWatts, intensityFactor, tss } = ride;
  if (
    !record ||
    averagePowerWatts === null ||
    normalizedPowerWatts === null ||
    maxPowerWatts === null ||
    intensityFactor === null ||
    tss === null
  )
    return { kind: "local", reason: "short" };
  const workout = context.workoutOf(ride.workoutVersionId);
  const ftp: FtpRecordRow = {
    id: ride.ftpRecordId,
    rider_id: context.accountId,
    watts: record.watts,
    effective_at: record.recordedAt,
    source: "manual",
    reason: "update",
  };
  const row: RideRow = {
    id: ride.rideId,
    rider_id: context.accountId,
    ...(workout
      ? { workout_version_id: null, rider_workout_id: workout.id }
      : { workout_version_id: ride.workoutVersionId, rider_workout_id: null }),
    ftp_record_id: ride.ftpRecordId,
    intensity_percent: ride.intensityPercent,
    started_at: ride.startedAt,
    ended_at: ride.endedAt,
    active_seconds: ride.activeSeconds,
    outcome: ride.outcome,
    completion_ratio: ride.completionRatio,
    average_watts: Math.min(averagePowerWatts, maxPowerWatts),
    normalized_watts: Math.min(normalizedPowerWatts, maxPowerWatts),
    maximum_watts: maxPowerWatts,
    intensity_factor: intensityFactor,
    tss,
    kilojoules: ride.kilojoules,
    ftp_suggestion_watts: ride.ftpSuggestion?.watts ?? null,
    ftp_suggestion_rule_version: ride.ftpSuggestion?.ruleVersion ?? null,
    file_byte_count: ride.fit.byteCount,
    file_sha256: ride.fit.sha256,
    client_idempotency_key: ride.rideId,
  };
  return { kind: "upload", workout, ftp, ride: row };
}

/** Whether a cloud row holds every planned value; the two instants compare as instants. */
export function sameRideRow(row: unknown, planned: RideRow): boolean {
  if (typeof row !== "object" || row === null || Array.isArray(row)) return false;
  const cloud = row as RemoteRow;
  return Object.keys(planned).every((key) => {
    if (key === "started_at" || key === "ended_at") {
      const a = cloud[key];
      const b = planned[key];
      return (
        typeof a === "string" &&
        typeof b === "string" &&
        !Number.isNaN(Date.parse(a)) &&
        Date.parse(a) === Date.parse(b)
      );
    }
    return cloud[key] === planned[key];
  });
}
