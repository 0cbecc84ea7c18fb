import type { BoundSession } from "../auth";
import type { Partition } from "../rider/partition";
import type { RiderStoreState } from "../rider/riderStore";
import type { LocalFileSystem } from "../storage/ports";
import type { Timers } from "../backend";
import { downloadCatalogSession } from "./download";
import { createSessionCache, type SessionCache } from "./sessionCache";
import type { CatalogResult, CatalogSession } from "./types";

/** What the current session cache is built from. */
export interface CurrentSessionCacheDependencies {
  readonly riderState: () => RiderStoreState;
  readonly boundSession: () => BoundSession | null;
  readonly fileSystem: LocalFileSystem;
  readonly timers?: Timers;
  /** Replaces the backend read, for tests. */
  readonly download?: (
    session: BoundSession,
    versionId: string,
  ) => Promise<CatalogResult<CatalogSession>>;
}

/** The folder of one account's cached sessions in a partition. */
export const catalogCacheFolder = (partitionId: string, accountId: string): string =>
  `partitions/${partitionId}/catalog/${accountId}`;

/** Gives the session cache of the ready partition and bound account, made anew when either changes. */
export function createCurrentSessionCache(
  deps: CurrentSessionCacheDependencies,
): () => SessionCache | null {
  let remembered: { cache: SessionCache; isCurrent: () => boolean } | null = null;
  const fs = deps.fileSystem;
  return () => {
    if (remembered?.isCurrent()) return remembered.cache;
    remembered = null;
    const state = deps.riderState();
    const session = deps.boundSession();
    if (state.kind !== "ready" || session === null || !session.isCurrent()) return null;
    const partition: Partition = state.partition;
    const folder = catalogCacheFolder(partition.partitionId, session.accountId);
    const isCurrent = () => {
      const now = deps.riderState();
      return session.isCurrent() && now.kind === "ready" && now.partition === partition;
    };
    const fileOf = (id: string) => `${folder}/${id}.json`;
    const cache = createSessionCache({
      isCurrent,
      listFiles: async () => ((await fs.exists(folder)) ? fs.list(folder) : []),
      read: async (id) => ((await fs.exists(fileOf(id))) ? fs.readText(fileOf(id)) : null),
      write: async (id, text) => {
        await fs.ensureDirectory(folder);
        await fs.writeText(`${fileOf(id)}.part`, text);
        await fs.move(`${fileOf(id)}.part`, fileOf(id));
      },
      download: (id) =>
        deps.download
          ? deps.download(session, id)
          : downloadCatalogSession(session.client, id, deps.timers),
    });
    remembered = { cache, isCurrent };
    return cache;
  };
}
