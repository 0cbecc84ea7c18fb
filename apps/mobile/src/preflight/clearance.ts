import type { Clearance } from "../ride/types";
import { evaluate } from "./checks";
import type { PreflightSnapshot } from "./store";

/** The clearance a finished countdown hands to the ride, or null when anything it needs is missing. */
export function makeClearance(versionId: string, snapshot: PreflightSnapshot, wallNowMs: number): Clearance | null {
  const evaluation = evaluate(snapshot.checks);
  const { content, ftp, firstTargetWatts, availableBytes } = snapshot;
  if (!evaluation.canConfirmTarget || !snapshot.confirmed || snapshot.countdown.phase !== "finished") return null;
  if (content === null || ftp === null || firstTargetWatts === null || availableBytes === null) return null;
  const assessment = content.ftpAssessmentProtocol !== undefined;
  let trainer: Clearance["trainer"];
  if (evaluation.trainerless) {
    if (!snapshot.trainerless || assessment) return null;
    trainer = null;
  } else {
    const { capabilities, connectionGeneration, trainerLabel } = snapshot;
    if (capabilities === undefined || connectionGeneration === null || trainerLabel === null) return null;
    trainer = Object.freeze({ label: trainerLabel, capabilities: Object.freeze({ ...capabilities }), connectionGeneration });
  }
  return Object.freeze({
    workoutVersionId: versionId,
    contentHash: content.contentHash,
    ftpRecordId: ftp.recordId,
    ftpWatts: ftp.ftpWatts,
    assessment,
    firstTargetWatts,
    trainer,
    heartRateConnected: snapshot.checks["heart-rate"].status === "optional-ok",
    notification: snapshot.checks.notification.status === "warning" ? "notification-denied" : "active",
    availableBytes,
    clearedAtWallMs: wallNowMs,
  });
}
