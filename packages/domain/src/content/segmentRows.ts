import { sha256Text } from "../digest/sha256";
import { computeContentHash, type FtpAssessmentProtocol, type RideContent } from "./rideContent";

/** A segment as [durationSeconds, startFtpPercent, endFtpPercent]; a missing end holds the start. */
export type SegmentRow = readonly [number, number, number?];

/** A hashed content whose segments run back to back from tick 0. */
export function contentFromRows(
  workoutVersionId: string,
  rows: readonly SegmentRow[],
  ftpAssessmentProtocol?: FtpAssessmentProtocol,
): RideContent {
  let tick = 0;
  const segments = rows.map(([durationSeconds, startFtpPercent, endFtpPercent]) => {
    const segment = {
      startTick: tick,
      durationSeconds,
      startFtpPercent,
      endFtpPercent: endFtpPercent ?? startFtpPercent,
    };
    tick += durationSeconds;
    return Object.freeze(segment);
  });
  const draft = {
    workoutVersionId,
    contentSchemaVersion: 1,
    segments: Object.freeze(segments),
    ...(ftpAssessmentProtocol ? { ftpAssessmentProtocol } : {}),
    contentHash: "",
  };
  return Object.freeze({ ...draft, contentHash: computeContentHash(draft, sha256Text) });
}
