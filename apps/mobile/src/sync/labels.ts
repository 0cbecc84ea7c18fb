import type { LocalRide } from "../rider/schemas";
import { localOnlyReason, type LocalOnlyContext } from "./plan";
import type { RideSyncSnapshot } from "./types";

/** The strings group the cloud labels come from. */
export interface CloudStrings {
  readonly localOnly: (reason: string | null) => string;
  readonly unreadable: string;
  readonly label: { readonly synced: string; readonly pending: string };
  readonly localReason: {
    readonly "no-power": string;
    readonly short: string;
    readonly clock: string;
    readonly version: string;
    readonly ftp: string;
    readonly quarantined: string;
  };
}

/** Whether the queue would upload now: a pending affirmation, or consent affirmed and not declined. */
export function uploadingWanted(snapshot: RideSyncSnapshot): boolean {
  if (snapshot.pending === "withdrawn") return false;
  return snapshot.pending === "affirmed" || (snapshot.consent === "affirmed" && !snapshot.declined);
}

/** The cloud label of a history row, or null for none. */
export function cloudLabel(
  ride: LocalRide,
  snapshot: RideSyncSnapshot | null,
  context: LocalOnlyContext,
  strings: CloudStrings,
): string | null {
  if (!snapshot || snapshot.document !== "ready") return null;
  const entry = snapshot.entries.get(ride.rideId);
  if (entry?.state === "synced") return strings.label.synced;
  if (entry?.state === "quarantined") return strings.localOnly(strings.localReason.quarantined);
  if (uploadingWanted(snapshot)) {
    const reason = localOnlyReason(ride, context);
    return reason === null ? strings.label.pending : strings.localOnly(strings.localReason[reason]);
  }
  if (snapshot.consent === "unknown") return null;
  if (snapshot.consent === "none" || snapshot.absent.has(ride.rideId))
    return strings.localOnly(null);
  return null;
}

/** The notice above the history list, or null. */
export function cloudNotice(
  snapshot: RideSyncSnapshot | null,
  strings: CloudStrings,
): string | null {
  return snapshot?.document === "unreadable" ? strings.unreadable : null;
}

/** Whether the history screen offers to retry uploads. */
export function offersCloudRetry(
  rides: readonly LocalRide[],
  snapshot: RideSyncSnapshot | null,
  context: LocalOnlyContext,
): boolean {
  if (!snapshot || snapshot.document !== "ready" || snapshot.lastFailure !== "transient")
    return false;
  const unchecked =
    snapshot.consent === "unknown" &&
    snapshot.consentCheck === "failed" &&
    snapshot.pending === null &&
    !snapshot.declined;
  if (!uploadingWanted(snapshot) && !unchecked) return false;
  return rides.some(
    (ride) => !snapshot.entries.has(ride.rideId) && localOnlyReason(ride, context) === null,
  );
}
