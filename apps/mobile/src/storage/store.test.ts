import { describe, expect, it } from "vitest";
import { holey, memoryLocalStore } from "@corvanta/test-support";
import { string, objectOf, integer } from "@corvanta/domain";
import { atomicWrite, readEnvelopeAt } from "./atomicWrite";
import { serializeEnvelope, WRITE_RESERVE_BYTES } from "./envelope";
import { openLocalStore } from "./open";
import { quarantineDocument } from "./quarantine";
import type { EnvelopeFields, LocalStoreDependencies } from "./ports";
import { createPartitionDocuments } from "./documents";

const PID = "01890a5d-ac96-774b-bcce-b302099a8057";
const noteParser = objectOf({ text: string });
const counterParser = objectOf({ a: integer, b: integer });

function noteFields(revision: number, text: string): EnvelopeFields {
  return {
    schemaVersion: 1,
    partitionId: PID,
    document: "note",
    revision,
    writtenAt: "2026-12-27T12:00:00.000Z",
    payload: { text },
  };
}

async function openPartition(deps: LocalStoreDependencies) {
  const opened = await openLocalStore(deps);
  if (!opened.ok) throw new Error(JSON.stringify(opened.failure));
  return opened.partition;
}

describe("atomic write", () => {
  it("keeps the free-space reserve, one byte either side, unless bypassed", async () => {
    const { store, deps } = memoryLocalStore();
    await store.handle({ op: "directory", path: `partitions/${PID}` });
    const path = `partitions/${PID}/note.json`;
    store.availableBytes = WRITE_RESERVE_BYTES - 1;
    expect(await atomicWrite(deps, path, noteFields(1, "a"))).toEqual({
      ok: false,
      failure: {
        kind: "low-storage",
        availableBytes: WRITE_RESERVE_BYTES - 1,
        requiredBytes: WRITE_RESERVE_BYTES,
      },
    });
    expect(await atomicWrite(deps, path, noteFields(1, "a"), { bypassReserve: true })).toEqual({
      ok: true,
      value: undefined,
    });
    store.availableBytes = WRITE_RESERVE_BYTES;
    expect((await atomicWrite(deps, path, noteFields(2, "b"))).ok).toBe(true);
  });

  it("leaves the old or the new document after a crash behind any of its port calls", async () => {
    const probe = memoryLocalStore();
    const partition = await openPartition(probe.deps);
    await partition.documents.write("note", { text: "old" });
    const before = probe.store.calls.length;
    await partition.documents.write("note", { text: "new" });
    const callsOfOneWrite = probe.store.calls.length - before;
    expect(callsOfOneWrite).toBeGreaterThan(3);

    const seen = new Set<string>();
    for (let crashAt = 0; crashAt <= callsOfOneWrite; crashAt += 1) {
      for (const mode of ["fail", "after-commit"] as const) {
        const { store, deps } = memoryLocalStore();
        const first = await openPartition(deps);
        expect((await first.documents.write("note", { text: "old" })).ok).toBe(true);
        const base = store.calls.length;
        if (mode === "after-commit") {
          store.inject((_, index) => index === base + crashAt, { mode });
          store.haltAfterCalls(crashAt + 1);
        } else {
          store.haltAfterCalls(crashAt);
        }
        await first.documents.write("note", { text: "new" });
        store.resume();
        const reopened = await openPartition(deps);
        const read = await reopened.documents.read("note", noteParser);
        expect(read.ok).toBe(true);
        const text = read.ok ? read.value?.text : undefined;
        expect(["old", "new"]).toContain(text);
        seen.add(text ?? "");
        expect(store.paths().filter((p) => p.includes(".tmp-"))).toEqual([]);
      }
    }
    expect([...seen].sort()).toEqual(["new", "old"]);
  });

  it("removes the temporary file when an overwrite fails, keeps it when a first write fails", async () => {
    const { store, deps } = memoryLocalStore();
    await store.handle({ op: "directory", path: `partitions/${PID}` });
    const path = `partitions/${PID}/note.json`;
    store.failNext("move");
    expect(await atomicWrite(deps, path, noteFields(1, "a"))).toEqual({
      ok: false,
      failure: { kind: "io", operation: "move", path },
    });
    expect(store.paths().filter((p) => p.includes(".tmp-"))).toHaveLength(1);
    await store.handle({ op: "remove", path: `partitions/${PID}` });
    await store.handle({ op: "directory", path: `partitions/${PID}` });
    expect((await atomicWrite(deps, path, noteFields(1, "a"))).ok).toBe(true);
    store.failNext("move");
    await atomicWrite(deps, path, noteFields(2, "b"));
    expect(store.paths().filter((p) => p.includes(".tmp-"))).toEqual([]);
  });
});

describe("recovery of temporary files", () => {
  async function withTemps(temps: readonly [string, string][]) {
    const env = memoryLocalStore();
    const partition = await openPartition(env.deps);
    const dir = `partitions/${partition.partitionId}`;
    for (const [name, text] of temps)
      await env.store.handle({ op: "writeText", path: `${dir}/${name}`, text });
    return { ...env, partition, dir };
  }
  const temp = (partitionId: string, revision: number, text: string) =>
    serializeEnvelope(
      { ...noteFields(revision, text), partitionId },
      memoryLocalStore().deps.sha256Text,
    );

  it("restores the highest revision, the smallest name among equals, and drops invalid ones", async () => {
    for (const [entries, winner] of [
      [
        [
          ["a", 3, "three"],
          ["b", 5, "five"],
          ["c", 0, "junk"],
        ],
        "five",
      ],
      [
        [
          ["b", 4, "b"],
          ["a", 4, "a"],
        ],
        "a",
      ],
    ] as const) {
      const env = memoryLocalStore();
      const partition = await openPartition(env.deps);
      const dir = `partitions/${partition.partitionId}`;
      for (const [suffix, revision, text] of entries) {
        const body = revision === 0 ? "{broken" : temp(partition.partitionId, revision, text);
        await env.store.handle({
          op: "writeText",
          path: `${dir}/.note.json.tmp-${suffix}0`,
          text: body,
        });
      }
      const read = await partition.documents.read("note", noteParser);
      expect(read.ok && read.value?.text).toBe(winner);
      expect(env.store.paths().filter((p) => p.includes(".tmp-"))).toEqual([]);
    }
  });

  it("removes temporary files beside an existing document at open, and root temps of other documents", async () => {
    const env = memoryLocalStore();
    const partition = await openPartition(env.deps);
    const dir = `partitions/${partition.partitionId}`;
    await partition.documents.write("note", { text: "kept" });
    const stray = temp(partition.partitionId, 9, "stray");
    await env.store.handle({ op: "writeText", path: `${dir}/.note.json.tmp-ab`, text: stray });
    await env.store.handle({ op: "writeText", path: ".other.json.tmp-ab", text: "x" });
    await openPartition(env.deps);
    expect(env.store.paths().filter((p) => p.includes(".tmp-"))).toEqual([]);
    const read = await partition.documents.read("note", noteParser);
    expect(read.ok && read.value?.text).toBe("kept");
  });

  it("opens past a temporary file nested too deeply to check and drops it", async () => {
    const { store, deps, partition, dir } = await withTemps([]);
    const deep = temp(partition.partitionId, 1, "DEEP").replace(
      '{"text":"DEEP"}',
      `${"[".repeat(200_000)}${"]".repeat(200_000)}`,
    );
    await store.handle({ op: "writeText", path: `${dir}/.note.json.tmp-ab`, text: deep });
    expect((await openLocalStore(deps)).ok).toBe(true);
    expect(store.paths()).not.toContain(`${dir}/.note.json.tmp-ab`);
  });

  it("sweepTemps leaves the temporary files of an absent document recoverable", async () => {
    const { store, partition, dir } = await withTemps([]);
    await store.handle({
      op: "writeText",
      path: `${dir}/.note.json.tmp-ab`,
      text: temp(partition.partitionId, 1, "saved"),
    });
    await partition.documents.sweepTemps("note");
    expect(store.paths()).toContain(`${dir}/.note.json.tmp-ab`);
  });
});

describe("opening the store", () => {
  it("creates a first partition and opens it again", async () => {
    const { store, deps } = memoryLocalStore();
    const first = await openPartition(deps);
    const dir = `partitions/${first.partitionId}`;
    expect(store.paths()).toEqual(
      [
        "local.json",
        "partitions",
        dir,
        `${dir}/partition.json`,
        `${dir}/recordings`,
        `${dir}/rides`,
      ].sort(),
    );
    const again = await openPartition(deps);
    expect(again.partitionId).toBe(first.partitionId);
  });

  it.each([
    ["one surviving directory is adopted", 1, "adopted"],
    ["two surviving directories give a new partition", 2, "new"],
  ])("without local.json: %s", async (_, survivors, outcome) => {
    const { store, deps } = memoryLocalStore();
    const ids = [PID, "01890a5d-ac96-774b-bcce-b302099a8058"].slice(0, survivors);
    for (const id of ids) await store.handle({ op: "directory", path: `partitions/${id}` });
    const partition = await openPartition(deps);
    expect(ids.includes(partition.partitionId)).toBe(outcome === "adopted");
    const root = await readEnvelopeAt(deps, "local.json", { partitionId: null, document: "root" });
    expect(root.ok && root.value?.revision).toBe(1);
    expect(root.ok && root.value?.payload).toEqual({ activePartitionId: partition.partitionId });
  });

  it("creates a fresh partition when local.json names a missing directory", async () => {
    const { store, deps } = memoryLocalStore();
    const first = await openPartition(deps);
    await store.handle({ op: "remove", path: `partitions/${first.partitionId}` });
    const second = await openPartition(deps);
    expect(second.partitionId).not.toBe(first.partitionId);
  });

  it("fails on a newer schema version and on a startup payload that breaks its schema", async () => {
    const { store, deps } = memoryLocalStore();
    const partition = await openPartition(deps);
    const path = `partitions/${partition.partitionId}/profile.json`;
    const envelope = (schemaVersion: number) =>
      serializeEnvelope(
        {
          schemaVersion,
          partitionId: partition.partitionId,
          document: "profile",
          revision: 1,
          writtenAt: "2026-12-27T12:00:00.000Z",
          payload: { nope: true },
        },
        deps.sha256Text,
      );
    await store.handle({ op: "writeText", path, text: envelope(2) });
    expect(await openLocalStore(deps)).toEqual({
      ok: false,
      failure: { kind: "unsupported-schema", found: 2, supported: 1 },
    });
    await store.handle({ op: "writeText", path, text: envelope(1) });
    expect(await openLocalStore(deps)).toEqual({
      ok: false,
      failure: { kind: "corrupt", document: "profile", path, reason: "payload" },
    });
  });

  it("answers io failures with their operation words", async () => {
    for (const [op, failure] of [
      ["directory", { kind: "io", operation: "ensureDirectory", path: "partitions" }],
      ["list", { kind: "io", operation: "list", path: "partitions" }],
      ["capacity", { kind: "io", operation: "availableBytes", path: "local.json" }],
    ] as const) {
      const { store, deps } = memoryLocalStore();
      store.failNext(op);
      expect(await openLocalStore(deps)).toEqual({ ok: false, failure });
    }
  });

  it("waits for queued partition work before recovering", async () => {
    const { store, deps } = memoryLocalStore();
    const partition = await openPartition(deps);
    for (const existing of [false, true]) {
      if (existing) await partition.documents.write("note", { text: "old" });
      const held = store.holdNext((request) => request.op === "move");
      const write = partition.documents.write("note", { text: `new ${existing}` });
      await new Promise((resolve) => setTimeout(resolve, 0));
      const reopened = openLocalStore(deps);
      await new Promise((resolve) => setTimeout(resolve, 0));
      held.release();
      expect(await write).toEqual({ ok: true, value: undefined });
      expect((await reopened).ok).toBe(true);
      const read = await partition.documents.read("note", noteParser);
      expect(read.ok && read.value?.text).toBe(`new ${existing}`);
      expect(store.paths().filter((p) => p.includes(".tmp-"))).toEqual([]);
      await partition.documents.clear("note");
    }
  });
});

describe("partition documents", () => {
  it("counts revisions and refuses reserved and bad names", async () => {
    const { deps } = memoryLocalStore();
    const partition = await openPartition(deps);
    const docs = partition.documents;
    await docs.write("note", { text: "1" });
    await docs.write("note", { text: "2" });
    const path = `partitions/${partition.partitionId}/note.json`;
    const envelope = await readEnvelopeAt(deps, path, {
      partitionId: partition.partitionId,
      document: "note",
    });
    expect(envelope.ok && envelope.value?.revision).toBe(2);
    const reserved = {
      kind: "io",
      operation: "reserved-document",
      path: `partitions/${partition.partitionId}/partition.json`,
    };
    expect(await docs.write("partition", {})).toEqual({ ok: false, failure: reserved });
    expect(await docs.clear("partition")).toEqual({ ok: false, failure: reserved });
    for (const name of ["Note", "a".repeat(65)]) {
      expect(await docs.read(name, noteParser)).toEqual({
        ok: false,
        failure: { kind: "io", operation: "document-name", path: name },
      });
    }
  });

  it.each([
    ["at the start", holey(3, { 1: 2, 2: 3 })],
    ["in the middle", holey(3, { 0: 1, 2: 3 })],
    ["at the end", holey(3, { 0: 1, 1: 2 })],
    ["nested", [0, holey(2, { 0: 1 })]],
  ])("refuses a payload with an array hole %s and keeps the stored document", async (_, list) => {
    const { deps } = memoryLocalStore();
    const partition = await openPartition(deps);
    await partition.documents.write("note", { text: "kept" });
    expect(await partition.documents.write("note", { text: "new", list })).toEqual({
      ok: false,
      failure: { kind: "invalid-payload", document: "note" },
    });
    expect(await partition.documents.read("note", noteParser)).toEqual({
      ok: true,
      value: { text: "kept" },
    });
  });

  it("keeps both changes of two concurrent read-modify-write transactions", async () => {
    const { deps } = memoryLocalStore();
    const partition = await openPartition(deps);
    await partition.documents.write("counter", { a: 0, b: 0 });
    const bump = (key: "a" | "b") =>
      partition.documents.transaction(async (ops) => {
        const current = await ops.read("counter", counterParser);
        if (!current.ok || current.value === null) return current;
        return ops.write("counter", { ...current.value, [key]: current.value[key] + 1 });
      });
    await Promise.all([bump("a"), bump("b")]);
    const read = await partition.documents.read("counter", counterParser);
    expect(read.ok && read.value).toEqual({ a: 1, b: 1 });
  });

  it("quarantines a corrupt document so that it reads as absent", async () => {
    const { store, deps } = memoryLocalStore();
    const partition = await openPartition(deps);
    const path = `partitions/${partition.partitionId}/note.json`;
    await store.handle({ op: "writeText", path, text: "garbage" });
    expect(await partition.documents.read("note", noteParser)).toEqual({
      ok: false,
      failure: { kind: "corrupt", document: "note", path, reason: "unreadable" },
    });
    const moved = await quarantineDocument(deps, partition.partitionId, "note");
    expect(moved.ok && moved.quarantinedPath).toMatch(
      new RegExp(`^partitions/${partition.partitionId}/note\\.corrupt-\\d+-[0-9a-f]{8}\\.json$`),
    );
    expect(await partition.documents.read("note", noteParser)).toEqual({ ok: true, value: null });
    expect(await quarantineDocument(deps, null, "note")).toEqual({
      ok: false,
      failure: { kind: "invalid-payload", document: "note" },
    });
    const root = await quarantineDocument(deps, null, "root");
    expect(root.ok && root.quarantinedPath).toMatch(/^local\.corrupt-\d+-[0-9a-f]{8}\.json$/);
  });

  it("writes back a migrated document and refuses an unmigratable one", async () => {
    const env = memoryLocalStore();
    const partition = await openPartition(env.deps);
    await partition.documents.write("note", { text: "v1" });
    const migrations = new Map([
      [1, (e: EnvelopeFields) => ({ ...e, schemaVersion: 2, payload: { text: "v2" } })],
    ]);
    const v2 = { ...env.deps, supportedSchemaVersion: 2, migrations };
    const docs = createPartitionDocuments(v2, partition.partitionId, 2);
    const read = await docs.read("note", noteParser);
    expect(read.ok && read.value?.text).toBe("v2");
    const path = `partitions/${partition.partitionId}/note.json`;
    const stored = await readEnvelopeAt(v2, path, {
      partitionId: partition.partitionId,
      document: "note",
    });
    expect(stored.ok && stored.value?.schemaVersion).toBe(2);
    const noMigrations = createPartitionDocuments(
      { ...env.deps, supportedSchemaVersion: 3 },
      partition.partitionId,
      3,
    );
    expect(await noMigrations.read("note", noteParser)).toEqual({
      ok: false,
      failure: { kind: "unsupported-schema", found: 2, supported: 3 },
    });
  });
});
