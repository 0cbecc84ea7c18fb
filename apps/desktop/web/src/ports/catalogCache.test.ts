// @vitest-environment node
import {
  createCurrentSessionCache,
  catalogCacheFolder,
  indexedSource,
  type CatalogResult,
  type CatalogSession,
} from "@corvanta/mobile/catalog";
import { sessionOf, smallIndex, smallPreviews } from "@corvanta/mobile/catalog/testing";
import { createRiderStore } from "@corvanta/mobile/rider";
import { describeWith, harness, startHostRig } from "@corvanta/test-support";
import { expect, it } from "vitest";

import { createNativeLocalStoreDependencies } from "./localStore";

const ACCOUNT = "0b7d3c1e-1111-4aaa-8bbb-000000000001";

describeWith("the session cache on the host's store", harness(), () => {
  it("keeps a downloaded session in the catalog folder and loads it after a restart without the backend", async () => {
    const rig = await startHostRig();
    try {
      const preview = smallPreviews().find((p) => !p.isStarter)!;
      const session = { accountId: ACCOUNT, client: {} as never, isCurrent: () => true };
      const open = async (download: (id: string) => Promise<CatalogResult<CatalogSession>>) => {
        const deps = createNativeLocalStoreDependencies(rig.invoke);
        const rider = createRiderStore();
        const state = await rider.initRiderStore(deps);
        if (state.kind !== "ready") throw new Error(state.kind);
        const current = createCurrentSessionCache({
          riderState: rider.getRiderStoreState,
          boundSession: () => session,
          fileSystem: deps.fileSystem,
          download: (_, id) => download(id),
        });
        const built = indexedSource(smallIndex(), current);
        if (!built.ok) throw new Error(built.refusal);
        return { source: built.source, deps, partitionId: state.partition.partitionId };
      };

      const first = await open(async (id) => ({ ok: true, value: sessionOf(id) }));
      expect((await first.source.loadVersion(preview.versionId))?.content.contentHash).toBe(
        preview.contentHash,
      );
      const folder = catalogCacheFolder(first.partitionId, ACCOUNT);
      expect(await first.deps.fileSystem.list(folder)).toEqual([`${preview.versionId}.json`]);

      await rig.restart();
      const offline = await open(async () => ({
        ok: false,
        failure: { kind: "version-unavailable" },
      }));
      expect(await offline.source.localCandidates()).toEqual(new Set([preview.versionId]));
      expect((await offline.source.loadVersion(preview.versionId))?.content).toEqual(
        (await first.source.readLocal(preview.versionId))?.content,
      );
    } finally {
      await rig.stop();
    }
  });
});
