import {
  catalogSnapshotParser,
  isPlainRecord,
  isUnknownArray,
  workoutCollectionParser,
  workoutVersionIdParser,
  workoutVersionPreviewParser,
  zoneFocusParser,
  type WorkoutCollection,
} from "@corvanta/domain";

import type { SessionCache } from "./sessionCache";
import {
  CatalogLoadError,
  catalogFailureMessage,
  type CatalogPreview,
  type CatalogResult,
  type CatalogSource,
  type HistoricalVersion,
  type WorkoutDetail,
} from "./types";
import { verifiedDetail } from "./verify";

/** Gives the current session cache, or null when no rider is signed in. */
export type SessionCacheProvider = () => SessionCache | null;

/** Why an index was refused, in the order the checks run. */
export type IndexRefusal =
  | "Invalid catalog index"
  | "Invalid catalog versions"
  | "Invalid catalog snapshot"
  | "Invalid catalog collection"
  | "Invalid catalog preview"
  | "Invalid session"
  | "Session integrity mismatch";

const MAX_BARS = 32;

function readPreview(value: unknown): CatalogPreview | null {
  if (!isPlainRecord(value)) return null;
  const { bars, isStarter, contentHash, intervalsHash } = value;
  if (!isUnknownArray(bars) || bars.length < 1 || bars.length > MAX_BARS) return null;
  if (!bars.every((bar) => typeof bar === "number" && Number.isFinite(bar))) return null;
  if (typeof isStarter !== "boolean") return null;
  if (typeof contentHash !== "string" || typeof intervalsHash !== "string") return null;
  const versionId = workoutVersionIdParser(value.versionId, "$.versionId");
  const preview = workoutVersionPreviewParser(value.preview, "$.preview");
  const zoneFocus = zoneFocusParser(value.zoneFocus, "$.zoneFocus");
  if (!versionId.ok || !preview.ok || !zoneFocus.ok) return null;
  return Object.freeze({
    versionId: versionId.value,
    preview: preview.value,
    zoneFocus: zoneFocus.value,
    isStarter,
    bars: Object.freeze(bars as number[]),
    contentHash,
    intervalsHash,
  });
}

const unwrap = <T>(result: CatalogResult<T>): T => {
  if (!result.ok) throw new CatalogLoadError(result.failure);
  return result.value;
};

/** Validates a decoded index and builds its source; the refusal's text when it does not hold. */
export function indexedSource(
  index: unknown,
  cacheProvider: SessionCacheProvider,
): { ok: true; source: CatalogSource } | { ok: false; refusal: IndexRefusal } {
  const refuse = (refusal: IndexRefusal) => ({ ok: false as const, refusal });
  if (
    !isPlainRecord(index) ||
    !isUnknownArray(index.collections) ||
    !isUnknownArray(index.previews)
  )
    return refuse("Invalid catalog index");
  const { starterSessions, history } = index;
  if (!isPlainRecord(starterSessions) || !isPlainRecord(history))
    return refuse("Invalid catalog versions");
  const snapshot = catalogSnapshotParser(
    { revision: 2, complete: true, manifestSha256: index.manifestSha256 },
    "$",
  );
  if (!snapshot.ok) return refuse("Invalid catalog snapshot");
  const collections: WorkoutCollection[] = [];
  for (const value of index.collections) {
    const parsed = workoutCollectionParser(value, "$");
    if (!parsed.ok) return refuse("Invalid catalog collection");
    collections.push(parsed.value);
  }
  const previews: CatalogPreview[] = [];
  const byId = new Map<string, CatalogPreview>();
  for (const value of index.previews) {
    const preview = readPreview(value);
    if (!preview) return refuse("Invalid catalog preview");
    previews.push(preview);
    byId.set(preview.versionId, preview);
  }
  const starters = new Map<string, WorkoutDetail>();
  for (const preview of previews) {
    if (!preview.isStarter) continue;
    const session = Object.prototype.hasOwnProperty.call(starterSessions, preview.versionId)
      ? starterSessions[preview.versionId]
      : undefined;
    const detail = verifiedDetail(preview, session);
    if (!detail.ok) return refuse(catalogFailureMessage(detail.failure) as IndexRefusal);
    starters.set(preview.versionId, detail.value);
  }
  Object.freeze(previews);

  const source: CatalogSource = {
    snapshot: snapshot.value,
    collections: Object.freeze(collections),
    listPreviews: () => previews,
    async localCandidates() {
      const cache = cacheProvider();
      if (!cache) return new Set<string>();
      const ids = await cache.localIds();
      return ids.ok ? ids.value : new Set<string>();
    },
    async readLocal(id) {
      const preview = byId.get(id);
      if (!preview) return null;
      const starter = starters.get(id);
      if (starter) return starter;
      const cache = cacheProvider();
      if (!cache) return null;
      const local = await cache.readLocal(preview);
      return local.ok ? local.value : null;
    },
    getVersion(id) {
      if (!byId.has(id)) return null;
      return starters.get(id) ?? cacheProvider()?.get(id) ?? null;
    },
    getHistoricalVersion(id): HistoricalVersion | null {
      const preview = byId.get(id);
      if (preview) return preview;
      const name = Object.prototype.hasOwnProperty.call(history, id) ? history[id] : undefined;
      return typeof name === "string" ? Object.freeze({ preview: Object.freeze({ name }) }) : null;
    },
    async loadVersion(id) {
      const preview = byId.get(id);
      if (!preview) return null;
      const starter = starters.get(id);
      if (starter) return starter;
      const cache = cacheProvider();
      if (!cache) throw new CatalogLoadError({ kind: "signed-in-rider-required" });
      return unwrap(await cache.load(preview));
    },
  };
  return { ok: true, source: Object.freeze(source) };
}
