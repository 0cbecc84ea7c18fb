// @vitest-environment node
import { memoryLocalStore } from "@corvanta/test-support";
import { describe, expect, it } from "vitest";

import type { BoundSession } from "../auth";
import type { BackendClient } from "../backend";
import { createRiderStore } from "../rider/riderStore";
import { catalogCacheFolder, createCurrentSessionCache } from "./currentCache";
import { sessionOf, smallPreviews } from "./testing";

const preview = smallPreviews().find((p) => !p.isStarter)!;
const ACCOUNT_A = "0b7d3c1e-1111-4aaa-8bbb-000000000001";
const ACCOUNT_B = "0b7d3c1e-1111-4aaa-8bbb-000000000002";

function bound(accountId: string): BoundSession & { end(): void } {
  let current = true;
  return {
    accountId,
    client: {} as BackendClient,
    isCurrent: () => current,
    end: () => void (current = false),
  };
}

async function rig() {
  const env = memoryLocalStore();
  const rider = createRiderStore();
  const state = await rider.initRiderStore(env.deps);
  if (state.kind !== "ready") throw new Error(state.kind);
  let session: (BoundSession & { end(): void }) | null = bound(ACCOUNT_A);
  const requests: string[] = [];
  const current = createCurrentSessionCache({
    riderState: rider.getRiderStoreState,
    boundSession: () => session,
    fileSystem: env.deps.fileSystem,
    download: async (s, id) => {
      requests.push(`${s.accountId}:${id}`);
      return { ok: true, value: sessionOf(id) };
    },
  });
  return {
    env,
    rider,
    partitionId: state.partition.partitionId,
    current,
    requests,
    bind: (next: (BoundSession & { end(): void }) | null) => {
      session?.end();
      session = next;
    },
  };
}

describe("the current session cache", () => {
  it("writes a session through a part file into the account's folder and finds it after a restart", async () => {
    const r = await rig();
    const cache = r.current()!;
    expect(r.current()).toBe(cache);
    expect((await cache.load(preview)).ok).toBe(true);
    const folder = catalogCacheFolder(r.partitionId, ACCOUNT_A);
    const file = `${folder}/${preview.versionId}.json`;
    expect(JSON.parse(await r.env.deps.fileSystem.readText(file))).toEqual(
      sessionOf(preview.versionId),
    );
    expect(await r.env.deps.fileSystem.exists(`${file}.part`)).toBe(false);
    const ops = r.env.store.calls
      .filter((c) => c.path.startsWith(folder) && c.op !== "exists" && c.op !== "readText")
      .map((c) => [c.op, c.path, c.to]);
    expect(ops).toEqual([
      ["directory", folder, undefined],
      ["writeText", `${file}.part`, undefined],
      ["move", `${file}.part`, file],
    ]);

    r.bind(bound(ACCOUNT_A));
    const again = r.current()!;
    expect(again).not.toBe(cache);
    expect(again.get(preview.versionId)).toBeNull();
    expect((await again.load(preview)).ok).toBe(true);
    expect(r.requests).toHaveLength(1);
    expect(await again.localIds()).toEqual({ ok: true, value: new Set([preview.versionId]) });
  });

  it("keeps two accounts apart and gives none without a bound session", async () => {
    const r = await rig();
    await r.current()!.load(preview);
    r.bind(bound(ACCOUNT_B));
    const other = r.current()!;
    expect(await other.readLocal(preview)).toEqual({ ok: true, value: null });
    expect(await other.localIds()).toEqual({ ok: true, value: new Set() });
    r.bind(null);
    expect(r.current()).toBeNull();
  });

  it("fails a load in flight with Rider changed when the session ends", async () => {
    const r = await rig();
    const cache = r.current()!;
    const loading = cache.load(preview);
    r.bind(bound(ACCOUNT_B));
    expect(await loading).toEqual({ ok: false, failure: { kind: "rider-changed" } });
    expect(await r.env.deps.fileSystem.exists(catalogCacheFolder(r.partitionId, ACCOUNT_A))).toBe(
      false,
    );
  });
});
