import { isPlainRecord, isUnknownArray } from "@corvanta/domain";

import {
  platformTimers,
  settleWithin,
  TIMED_OUT,
  type BackendClient,
  type Timers,
} from "../backend";
import { catalogFailed, type CatalogResult, type CatalogSession } from "./types";

/** How long one session download may take before it is aborted. */
export const CATALOG_DOWNLOAD_TIMEOUT_MS = 20_000;

const COLUMNS =
  "workout_version_id,content_schema_version,segments,timed_instructions,ftp_assessment_protocol,content_hash,interval_data";

function sessionOf(row: unknown): CatalogResult<CatalogSession> {
  if (!isPlainRecord(row) || !isUnknownArray(row.interval_data))
    return catalogFailed("version-unavailable");
  const present = (value: unknown) => value !== null && value !== undefined;
  const content: Record<string, unknown> = {
    workoutVersionId: row.workout_version_id,
    contentSchemaVersion: row.content_schema_version,
    segments: row.segments,
  };
  if (present(row.timed_instructions)) content.timedInstructions = row.timed_instructions;
  if (present(row.ftp_assessment_protocol))
    content.ftpAssessmentProtocol = row.ftp_assessment_protocol;
  content.contentHash = row.content_hash;
  return { ok: true, value: { content, intervals: row.interval_data } };
}

/** Reads one version's session from the backend within 20 s; never rejects. */
export async function downloadCatalogSession(
  client: BackendClient,
  versionId: string,
  timers: Timers = platformTimers,
): Promise<CatalogResult<CatalogSession>> {
  const controller = new AbortController();
  let answer: { data: unknown; error: unknown } | typeof TIMED_OUT;
  try {
    const query: Promise<{ data: unknown; error: unknown }> = Promise.resolve(
      client
        .schema("api")
        .from("workout_version_contents")
        .select(COLUMNS)
        .eq("workout_version_id", versionId)
        .limit(1)
        .abortSignal(controller.signal),
    );
    query.catch(() => undefined);
    answer = await settleWithin(query, CATALOG_DOWNLOAD_TIMEOUT_MS, timers);
  } catch {
    return catalogFailed("version-unavailable");
  }
  if (answer === TIMED_OUT) {
    controller.abort();
    return catalogFailed("download-timed-out");
  }
  if (answer.error || !isUnknownArray(answer.data) || answer.data.length === 0)
    return catalogFailed("version-unavailable");
  return sessionOf(answer.data[0]);
}
