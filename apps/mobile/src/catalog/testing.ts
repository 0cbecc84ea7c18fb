// Test fixtures: a small generated catalog, its embedded module and its backend rows.
import { bytesToBase64 } from "@corvanta/domain";
import { gzipSync, strToU8 } from "fflate";

import {
  generateCatalog,
  SMALL_SPREAD,
  type GeneratedCatalog,
} from "../../../../tools/catalog/generate";
import type { CatalogIndexModule, CatalogPreview, CatalogSession } from "./types";

/** The small catalog every catalog test starts from (generated once per test file). */
export const smallCatalog: GeneratedCatalog = generateCatalog(7, SMALL_SPREAD);

/** A deep copy of the small catalog's index JSON object, to damage. */
export const smallIndex = (): Record<string, unknown> =>
  structuredClone(smallCatalog.index) as Record<string, unknown>;

/** The embedded module of an index object, or of raw JSON text. */
export function indexModule(index: unknown): CatalogIndexModule {
  const text = typeof index === "string" ? index : JSON.stringify(index);
  return { gzip: bytesToBase64(gzipSync(strToU8(text), { mtime: 0 })) };
}

/** The previews of the small index. */
export const smallPreviews = (): CatalogPreview[] =>
  smallCatalog.index.previews as CatalogPreview[];

/** The session a download of the version answers, as the backend row maps to it. */
export function sessionOf(versionId: string): CatalogSession {
  const row = smallCatalog.rows.find((r) => r.workout_version_id === versionId);
  if (!row) throw new Error(`no row for ${versionId}`);
  const content: Record<string, unknown> = {
    workoutVersionId: row.workout_version_id,
    contentSchemaVersion: row.content_schema_version,
    segments: row.segments,
    ...(row.timed_instructions ? { timedInstructions: row.timed_instructions } : {}),
    ...(row.ftp_assessment_protocol ? { ftpAssessmentProtocol: row.ftp_assessment_protocol } : {}),
    contentHash: row.content_hash,
  };
  return { content, intervals: row.interval_data };
}
