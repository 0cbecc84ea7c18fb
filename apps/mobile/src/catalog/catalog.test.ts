// @vitest-environment node
import { canonicalSha256, contentFromRows, sha256Text } from "@corvanta/domain";
import { createVirtualTime } from "@corvanta/test-support";
import { describe, expect, it, vi } from "vitest";

import type { BackendClient } from "../backend";
import { decodeCatalogIndex } from "./decode";
import { CATALOG_DOWNLOAD_TIMEOUT_MS, downloadCatalogSession } from "./download";
import { createSessionCache, type SessionCacheDependencies } from "./sessionCache";
import { indexedSource } from "./source";
import { indexModule, sessionOf, smallCatalog, smallIndex, smallPreviews } from "./testing";
import {
  catalogFailureMessage,
  type CatalogPreview,
  type CatalogResult,
  type CatalogSession,
} from "./types";
import { replaceCatalogIndexForTesting, getCatalog, getMemoizedCatalog } from "./catalog";

const previews = smallPreviews();
const starter = previews.find((p) => p.isStarter)!;
const others = previews.filter((p) => !p.isStarter);
const retiredId = Object.keys(smallCatalog.index.history as object)[0]!;

// Damage is done to plain JSON of any shape.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type IndexMutation = (index: Record<string, any>) => void;

describe("decoding the embedded index", () => {
  it("gives a ready source with the index's previews, collections and snapshot", () => {
    const state = decodeCatalogIndex(indexModule(smallIndex()), () => null);
    expect(state.kind).toBe("ready");
    if (state.kind !== "ready") return;
    expect(state.referenceOnly).toBe(false);
    expect(state.source.listPreviews().map((p) => p.versionId)).toEqual(
      previews.map((p) => p.versionId),
    );
    expect(state.source.listPreviews()).toBe(state.source.listPreviews());
    expect(state.source.snapshot).toEqual({
      revision: 2,
      manifestSha256: smallCatalog.index.manifestSha256,
      complete: true,
    });
    expect(state.source.collections[0]!.title).toBe("Corvanta Starter");
  });

  it.each<[string, () => { gzip: string }]>([
    [
      "a stray base64 character",
      () => ({ gzip: `${indexModule(smallIndex()).gzip.slice(0, -4)}A*==` }),
    ],
    ["base64 without padding", () => ({ gzip: indexModule(smallIndex()).gzip.replace(/=+$/, "") })],
    [
      "a damaged gzip stream",
      () => {
        const { gzip } = indexModule(smallIndex());
        return { gzip: `AAAA${gzip.slice(4)}` };
      },
    ],
    ["broken JSON", () => indexModule('{"previews": [')],
  ])("gives invalid-bundle for %s", (_, module) => {
    expect(decodeCatalogIndex(module(), () => null)).toEqual({
      kind: "unavailable",
      reason: "invalid-bundle",
    });
  });

  it.each<[string, IndexMutation]>([
    ["33 bars", (i) => (i.previews[1].bars = Array.from({ length: 33 }, () => 50))],
    ["no bars", (i) => (i.previews[1].bars = [])],
    ["a non-finite bar", (i) => (i.previews[1].bars = [50, "60"])],
    [
      "a starter session that differs from its preview",
      (i) => {
        const id = starter.versionId;
        i.starterSessions[id].content.segments[0].startFtpPercent += 1;
      },
    ],
    ["a starter without its session", (i) => delete i.starterSessions[starter.versionId]],
  ])("gives invalid-bundle for a preview with %s", (_, mutate) => {
    const index = smallIndex();
    mutate(index);
    expect(decodeCatalogIndex(indexModule(index), () => null)).toEqual({
      kind: "unavailable",
      reason: "invalid-bundle",
    });
  });

  it.each<[string, IndexMutation]>([
    ["Invalid catalog index", (i) => (i.previews = {})],
    ["Invalid catalog versions", (i) => (i.history = [])],
    ["Invalid catalog snapshot", (i) => (i.manifestSha256 = "ABC")],
    ["Invalid catalog collection", (i) => i.collections[0].items.push(i.collections[0].items[0])],
    ["Invalid catalog preview", (i) => (i.previews[0].zoneFocus = 8)],
    ["Session integrity mismatch", (i) => (i.previews[0].intervalsHash = "0".repeat(64))],
    ["Invalid session", (i) => (i.starterSessions[i.previews[0].versionId] = { content: {} })],
  ])("refuses with %s", (refusal, mutate) => {
    const index = smallIndex();
    mutate(index);
    expect(indexedSource(index, () => null)).toEqual({ ok: false, refusal });
  });

  it("keeps only the listed members of a preview", () => {
    const index = smallIndex();
    (index.previews as Record<string, unknown>[])[0]!.extra = "dropped";
    const built = indexedSource(index, () => null);
    expect(built.ok && Object.keys(built.source.listPreviews()[0]!)).toEqual([
      "versionId",
      "preview",
      "zoneFocus",
      "isStarter",
      "bars",
      "contentHash",
      "intervalsHash",
    ]);
  });

  it("inflates the index once per variant, a damaged one too", () => {
    const reads = vi.fn(() => "not base64!");
    replaceCatalogIndexForTesting({
      get gzip() {
        return reads();
      },
    });
    expect(getMemoizedCatalog("production")).toBeUndefined();
    expect(getCatalog("production")).toEqual({ kind: "unavailable", reason: "invalid-bundle" });
    expect(getCatalog("production")).toBe(getMemoizedCatalog("production"));
    expect(reads).toHaveBeenCalledTimes(1);
  });
});

function sourceWith(cache: ReturnType<typeof createSessionCache> | null) {
  const built = indexedSource(smallIndex(), () => cache);
  if (!built.ok) throw new Error(built.refusal);
  return built.source;
}

describe("the source over the index", () => {
  it("answers each kind of id", async () => {
    const source = sourceWith(null);
    const other = others[0]!.versionId;
    const unknown = "01900000-0000-7000-8000-0000000000ff";
    expect(source.getVersion(starter.versionId)?.content.workoutVersionId).toBe(starter.versionId);
    expect(await source.readLocal(starter.versionId)).toBe(source.getVersion(starter.versionId));
    expect(await source.loadVersion(starter.versionId)).toBe(source.getVersion(starter.versionId));
    expect(source.getHistoricalVersion(other)?.preview.name).toBe(others[0]!.preview.name);
    expect(source.getHistoricalVersion(retiredId)).toEqual({
      preview: { name: (smallCatalog.index.history as Record<string, string>)[retiredId] },
    });
    expect(await source.loadVersion(retiredId)).toBeNull();
    expect(await source.loadVersion(unknown)).toBeNull();
    expect(source.getHistoricalVersion(unknown)).toBeNull();
    expect(source.getVersion(other)).toBeNull();
    expect(await source.readLocal(other)).toBeNull();
    expect(await source.localCandidates()).toEqual(new Set());
    await expect(source.loadVersion(other)).rejects.toThrow("Signed-in rider required");
  });

  it("holds the ramp test as a verified starter", () => {
    const ramp = sourceWith(null).getVersion(previews[0]!.versionId)!;
    expect(ramp.preview.durationSeconds).toBe(2520);
    expect(ramp.zoneFocus).toBe(6);
    expect(ramp.content.segments).toHaveLength(67);
    expect(ramp.content.ftpAssessmentProtocol).toEqual({
      protocolVersion: 2,
      scoredIntervalStartTick: 300,
      scoredIntervalEndTick: 2220,
      rule: "ramp_75_best_rolling_60s",
    });
    expect(ramp.intervals).toEqual([]);
  });
});

interface CacheRig {
  deps: SessionCacheDependencies;
  files: Map<string, string>;
  downloads: string[];
  current: { value: boolean };
  answer: (id: string) => Promise<CatalogResult<CatalogSession>>;
}

function cacheRig(): CacheRig {
  const files = new Map<string, string>();
  const downloads: string[] = [];
  const current = { value: true };
  const rig: CacheRig = {
    files,
    downloads,
    current,
    answer: async (id) => ({ ok: true, value: sessionOf(id) }),
    deps: {
      isCurrent: () => current.value,
      listFiles: async () => [...files.keys()].map((id) => `${id}.json`),
      read: async (id) => files.get(id) ?? null,
      write: async (id, text) => void files.set(id, text),
      download: (id) => {
        downloads.push(id);
        return rig.answer(id);
      },
    },
  };
  return rig;
}

/** A preview and its session, made up for the version id of index i. */
function syntheticVersion(i: number): { preview: CatalogPreview; session: CatalogSession } {
  const versionId = `01900000-0000-7000-8000-${String(i).padStart(12, "0")}`;
  const content = contentFromRows(versionId, [[600, 50 + i]]);
  return {
    preview: {
      ...others[0]!,
      versionId,
      contentHash: content.contentHash,
      intervalsHash: canonicalSha256([], sha256Text),
    },
    session: { content, intervals: [] },
  };
}

describe("the session cache", () => {
  it("shares one download between two loads, then serves memory and the file", async () => {
    const rig = cacheRig();
    const cache = createSessionCache(rig.deps);
    const preview = others[0]!;
    const [a, b] = await Promise.all([cache.load(preview), cache.load(preview)]);
    expect(a).toEqual(b);
    expect(a.ok && a.value.content.contentHash).toBe(preview.contentHash);
    expect(rig.downloads).toEqual([preview.versionId]);
    expect(cache.get(preview.versionId)).toBe(a.ok ? a.value : null);
    const restarted = createSessionCache(rig.deps);
    expect(restarted.get(preview.versionId)).toBeNull();
    const fromFile = await restarted.load(preview);
    expect(fromFile.ok && fromFile.value.content).toEqual(a.ok && a.value.content);
    expect(rig.downloads).toHaveLength(1);
    expect(await restarted.localIds()).toEqual({ ok: true, value: new Set([preview.versionId]) });
  });

  it("drops the first loaded detail when a 13th comes in, even after a memory hit", async () => {
    const rig = cacheRig();
    const made = Array.from({ length: 13 }, (_, i) => syntheticVersion(i));
    rig.answer = async (id) => ({
      ok: true,
      value: made.find((m) => m.preview.versionId === id)!.session,
    });
    rig.deps = { ...rig.deps, read: async () => null };
    const cache = createSessionCache(rig.deps);
    for (const [i, { preview }] of made.entries()) {
      expect((await cache.load(preview)).ok).toBe(true);
      if (i === 5) expect(cache.get(made[0]!.preview.versionId)).not.toBeNull();
    }
    expect(cache.get(made[0]!.preview.versionId)).toBeNull();
    expect(made.slice(1).every(({ preview }) => cache.get(preview.versionId) !== null)).toBe(true);
    await cache.load(made[0]!.preview);
    expect(rig.downloads).toHaveLength(14);
    expect(cache.get(made[1]!.preview.versionId)).toBeNull();
  });

  it.each<[string, (rig: CacheRig) => void, string]>([
    [
      "an intervals mismatch",
      (rig) =>
        (rig.answer = async (id) => ({
          ok: true,
          value: { ...sessionOf(id), intervals: [{ kind: "extra" }] },
        })),
      "Session integrity mismatch",
    ],
    [
      "a session without intervals",
      (rig) =>
        (rig.answer = async (id) => ({
          ok: true,
          value: { content: sessionOf(id).content } as CatalogSession,
        })),
      "Invalid session",
    ],
    [
      "an unavailable version",
      (rig) => (rig.answer = async () => ({ ok: false, failure: { kind: "version-unavailable" } })),
      "Catalog version unavailable",
    ],
    [
      "a rider change during the download",
      (rig) =>
        (rig.answer = async (id) => {
          rig.current.value = false;
          return { ok: true, value: sessionOf(id) };
        }),
      "Rider changed",
    ],
  ])("writes nothing after %s and downloads again on retry", async (_, script, message) => {
    const rig = cacheRig();
    script(rig);
    const cache = createSessionCache(rig.deps);
    const preview = others[0]!;
    const failed = await cache.load(preview);
    expect(!failed.ok && catalogFailureMessage(failed.failure)).toBe(message);
    expect(rig.files.size).toBe(0);
    rig.current.value = true;
    rig.answer = async (id) => ({ ok: true, value: sessionOf(id) });
    expect((await cache.load(preview)).ok).toBe(true);
    expect(rig.downloads).toHaveLength(2);
  });

  it("treats a damaged or foreign file as absent and replaces it", async () => {
    const rig = cacheRig();
    const [first, second] = others;
    rig.files.set(first!.versionId, "{not json");
    rig.files.set(second!.versionId, JSON.stringify(sessionOf(first!.versionId)));
    const cache = createSessionCache(rig.deps);
    expect(await cache.readLocal(first!)).toEqual({ ok: true, value: null });
    expect(await cache.readLocal(second!)).toEqual({ ok: true, value: null });
    expect((await cache.load(first!)).ok).toBe(true);
    expect(JSON.parse(rig.files.get(first!.versionId)!)).toEqual(sessionOf(first!.versionId));
  });

  it("fails every operation with Rider changed once the rider is gone", async () => {
    const rig = cacheRig();
    const cache = createSessionCache(rig.deps);
    await cache.load(others[0]!);
    rig.current.value = false;
    expect(cache.get(others[0]!.versionId)).toBeNull();
    for (const result of [
      await cache.load(others[0]!),
      await cache.readLocal(others[0]!),
      await cache.localIds(),
    ]) {
      expect(result).toEqual({ ok: false, failure: { kind: "rider-changed" } });
    }
  });

  it("lets the source reject a load with the failure's text", async () => {
    const rig = cacheRig();
    rig.answer = async () => ({ ok: false, failure: { kind: "download-timed-out" } });
    const source = sourceWith(createSessionCache(rig.deps));
    await expect(source.loadVersion(others[0]!.versionId)).rejects.toMatchObject({
      message: "Catalog download timed out",
      failure: { kind: "download-timed-out" },
    });
  });
});

function fakeClient(answer: (signal: AbortSignal) => Promise<{ data: unknown; error: unknown }>) {
  const calls: unknown[][] = [];
  const chain = {
    schema: (...a: unknown[]) => (calls.push(["schema", ...a]), chain),
    from: (...a: unknown[]) => (calls.push(["from", ...a]), chain),
    select: (...a: unknown[]) => (calls.push(["select", ...a]), chain),
    eq: (...a: unknown[]) => (calls.push(["eq", ...a]), chain),
    limit: (...a: unknown[]) => (calls.push(["limit", ...a]), chain),
    abortSignal: (signal: AbortSignal) => answer(signal),
  };
  return { client: chain as unknown as BackendClient, calls };
}

describe("downloading a session", () => {
  const row = smallCatalog.rows.find(
    (r) => r.timed_instructions === null && r.ftp_assessment_protocol === null,
  )!;

  it("reads one row of the table and maps it to a session", async () => {
    const { client, calls } = fakeClient(async () => ({ data: [row], error: null }));
    const result = await downloadCatalogSession(client, row.workout_version_id);
    expect(calls).toEqual([
      ["schema", "api"],
      ["from", "workout_version_contents"],
      [
        "select",
        "workout_version_id,content_schema_version,segments,timed_instructions,ftp_assessment_protocol,content_hash,interval_data",
      ],
      ["eq", "workout_version_id", row.workout_version_id],
      ["limit", 1],
    ]);
    expect(result).toEqual({ ok: true, value: sessionOf(row.workout_version_id) });
    expect(result.ok && Object.keys(result.value.content as object)).toEqual([
      "workoutVersionId",
      "contentSchemaVersion",
      "segments",
      "contentHash",
    ]);
  });

  it.each<[string, { data: unknown; error: unknown } | Error]>([
    ["an error answer", { data: null, error: { message: "boom" } }],
    ["an empty answer", { data: [], error: null }],
    ["a thrown network failure", new TypeError("Network request failed")],
  ])("answers Catalog version unavailable for %s", async (_, answer) => {
    const { client } = fakeClient(async () => {
      if (answer instanceof Error) throw answer;
      return answer;
    });
    expect(await downloadCatalogSession(client, row.workout_version_id)).toEqual({
      ok: false,
      failure: { kind: "version-unavailable" },
    });
  });

  it("aborts a download that takes longer than 20 s, and the next one downloads again", async () => {
    const time = createVirtualTime();
    let signal: AbortSignal | undefined;
    const { client } = fakeClient((s) => {
      signal = s;
      return new Promise(() => undefined);
    });
    const pending = downloadCatalogSession(client, row.workout_version_id, time.timers);
    await time.advance(CATALOG_DOWNLOAD_TIMEOUT_MS - 1);
    expect(signal?.aborted).toBe(false);
    await time.advance(1);
    expect(await pending).toEqual({ ok: false, failure: { kind: "download-timed-out" } });
    expect(signal?.aborted).toBe(true);
    const again = fakeClient(async () => ({ data: [row], error: null }));
    expect(
      (await downloadCatalogSession(again.client, row.workout_version_id, time.timers)).ok,
    ).toBe(true);
    expect(time.pending()).toBe(0);
  });
});
