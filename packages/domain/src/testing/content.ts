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
