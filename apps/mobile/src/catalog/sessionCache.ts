import { verifiedDetail } from "./verify";
import {
  catalogFailed,
  type CatalogPreview,
  type CatalogResult,
  type CatalogSession,
  type WorkoutDetail,
} from "./types";

/** How many downloaded details stay in memory. */
export const SESSION_MEMORY_LIMIT = 12;

/** The outside of a session cache: a still-current test, its folder and the download. */
export interface SessionCacheDependencies {
  isCurrent(): boolean;
  listFiles?(): Promise<readonly string[]>;
  read(versionId: string): Promise<string | null>;
  write(versionId: string, text: string): Promise<void>;
  download(versionId: string): Promise<CatalogResult<CatalogSession>>;
}

/** One rider's downloaded sessions: up to twelve in memory, the rest as files. */
export interface SessionCache {
  /** Ids in memory and on disk; fails "rider-changed" once the rider is gone. */
  localIds(): Promise<CatalogResult<ReadonlySet<string>>>;
  /** The detail from memory or a verified file, else null; never downloads. */
  readLocal(preview: CatalogPreview): Promise<CatalogResult<WorkoutDetail | null>>;
  /** The in-memory detail while the rider is current, else null. */
  get(versionId: string): WorkoutDetail | null;
  /** The detail from memory, a file or one shared download. */
  load(preview: CatalogPreview): Promise<CatalogResult<WorkoutDetail>>;
}

const FILE_SUFFIX = ".json";

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

/** Creates a session cache over the given folder and download. */
export function createSessionCache(deps: SessionCacheDependencies): SessionCache {
  const memory = new Map<string, WorkoutDetail>();
  const inFlight = new Map<string, Promise<CatalogResult<WorkoutDetail>>>();
  const changed = <T>(): CatalogResult<T> => catalogFailed("rider-changed");

  async function readLocal(preview: CatalogPreview): Promise<CatalogResult<WorkoutDetail | null>> {
    if (!deps.isCurrent()) return changed();
    const hit = memory.get(preview.versionId);
    if (hit) return { ok: true, value: hit };
    let text: string | null;
    try {
      text = await deps.read(preview.versionId);
    } catch {
      text = null;
    }
    if (!deps.isCurrent()) return changed();
    if (text === null) return { ok: true, value: null };
    const verified = verifiedDetail(preview, parseJson(text));
    return { ok: true, value: verified.ok ? verified.value : null };
  }

  async function fetch(preview: CatalogPreview): Promise<CatalogResult<WorkoutDetail>> {
    const local = await readLocal(preview);
    if (!local.ok) return local;
    if (local.value) return { ok: true, value: local.value };
    if (!deps.isCurrent()) return changed();
    const downloaded = await deps.download(preview.versionId);
    if (!deps.isCurrent()) return changed();
    if (!downloaded.ok) return downloaded;
    const verified = verifiedDetail(preview, downloaded.value);
    if (!verified.ok) return verified;
    try {
      await deps.write(preview.versionId, JSON.stringify(downloaded.value));
    } catch {
      // The verified detail stands; the next load downloads it again.
    }
    return verified;
  }

  async function settleLoad(preview: CatalogPreview): Promise<CatalogResult<WorkoutDetail>> {
    const fetched = await fetch(preview);
    if (!fetched.ok) return fetched;
    if (!deps.isCurrent()) return changed();
    if (!memory.has(preview.versionId) && memory.size >= SESSION_MEMORY_LIMIT) {
      const oldest = memory.keys().next();
      if (!oldest.done) memory.delete(oldest.value);
    }
    memory.set(preview.versionId, fetched.value);
    return fetched;
  }

  return {
    async localIds() {
      if (!deps.isCurrent()) return changed();
      const files = deps.listFiles ? await deps.listFiles() : [];
      if (!deps.isCurrent()) return changed();
      const ids = new Set(memory.keys());
      for (const name of files) {
        if (name.endsWith(FILE_SUFFIX)) ids.add(name.slice(0, -FILE_SUFFIX.length));
      }
      return { ok: true, value: ids };
    },
    readLocal,
    get: (versionId) => (deps.isCurrent() ? (memory.get(versionId) ?? null) : null),
    load(preview) {
      if (!deps.isCurrent()) return Promise.resolve(changed());
      const hit = memory.get(preview.versionId);
      if (hit) return Promise.resolve({ ok: true, value: hit });
      const running = inFlight.get(preview.versionId);
      if (running) return running;
      const load = settleLoad(preview)
        .catch((): CatalogResult<WorkoutDetail> => catalogFailed("version-unavailable"))
        .finally(() => inFlight.delete(preview.versionId));
      inFlight.set(preview.versionId, load);
      return load;
    },
  };
}
