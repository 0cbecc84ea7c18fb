import {
  computeContentHash,
  type FtpAssessmentProtocol,
  type RideContent,
} from "../content/rideContent";
import { sha256Text } from "../digest/sha256";

export const VERSION_ID = "01900000-0000-7000-8000-0000000000c1";

/** A hashed content from [durationSeconds, startPercent, endPercent?] rows. */
export function contentOf(
  rows: readonly (readonly [number, number, number?])[],
  extra: { ftpAssessmentProtocol?: FtpAssessmentProtocol } = {},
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
    return segment;
  });
  const draft = {
    workoutVersionId: VERSION_ID,
    contentSchemaVersion: 1,
    segments,
    ...extra,
    contentHash: "",
  };
  return { ...draft, contentHash: computeContentHash(draft, sha256Text) };
}
