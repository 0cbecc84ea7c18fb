import type { FtpAssessmentProtocol, RideContent } from "../content/rideContent";
import { contentFromRows, type SegmentRow } from "../content/segmentRows";

export const VERSION_ID = "01900000-0000-7000-8000-0000000000c1";

/** A hashed content from [durationSeconds, startPercent, endPercent?] rows. */
export function contentOf(
  rows: readonly SegmentRow[],
  extra: { ftpAssessmentProtocol?: FtpAssessmentProtocol } = {},
): RideContent {
  return contentFromRows(VERSION_ID, rows, extra.ftpAssessmentProtocol);
}

/** Three steady steps of five minutes. */
export const plan = contentOf([
  [300, 50],
  [300, 80],
  [300, 60],
]);

/** A ramp assessment scored over its second ten minutes. */
export const assessmentContent = contentOf(
  [
    [600, 60],
    [600, 105],
    [300, 50],
  ],
  {
    ftpAssessmentProtocol: {
      protocolVersion: 1,
      scoredIntervalStartTick: 600,
      scoredIntervalEndTick: 1200,
      rule: "ramp_75_best_rolling_60s",
    },
  },
);
