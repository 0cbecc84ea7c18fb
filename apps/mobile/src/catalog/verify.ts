import {
  canonicalSha256,
  isPlainRecord,
  isUnknownArray,
  parseRideContent,
  sha256Text,
  verifyContentHash,
} from "@corvanta/domain";

import {
  catalogFailed,
  type CatalogPreview,
  type CatalogResult,
  type WorkoutDetail,
} from "./types";

/** Checks a session against its preview's hashes and gives the detail, or why it does not match. */
export function verifiedDetail(
  preview: CatalogPreview,
  session: unknown,
): CatalogResult<WorkoutDetail> {
  if (!isPlainRecord(session) || !("content" in session) || !isUnknownArray(session.intervals))
    return catalogFailed("invalid-session");
  const parsed = parseRideContent(session.content);
  if (
    !parsed.ok ||
    parsed.value.workoutVersionId !== preview.versionId ||
    parsed.value.contentHash !== preview.contentHash ||
    !verifyContentHash(parsed.value, sha256Text).ok ||
    canonicalSha256(session.intervals, sha256Text) !== preview.intervalsHash
  )
    return catalogFailed("integrity-mismatch");
  return {
    ok: true,
    value: Object.freeze({
      version: Object.freeze({ id: preview.versionId }),
      preview: preview.preview,
      zoneFocus: preview.zoneFocus,
      content: parsed.value,
      intervals: session.intervals,
    }),
  };
}
