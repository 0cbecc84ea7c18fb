import { describe, expect, it } from "vitest";
import type { Result } from "@corvanta/domain";
import { partitionDirectory } from "../storage/layout";
import { CHECKPOINT_DOCUMENT, parseJournalText, serializeJournalLine } from "./format";
import { journalWorld, RideDriver, PARTITION_ID } from "./testing";

const anyPayload = (payload: unknown) => ({ ok: true, value: payload }) as Result<unknown>;
const recordingsDir = `${partitionDirectory(PARTITION_ID)}/recordings`;

async function started() {
  const world = await journalWorld();
  const journal = world.journal();
  const driver = new RideDriver(journal);
  const id = await journal.start(driver.startInput());
  if (!id.ok) throw new Error(JSON.stringify(id.failure));
  await driver.begin();
  const journalPath = `${recordingsDir}/${id.value}/journal.ndjson`;
  const text = () => world.deps.fileSystem.readText(journalPath);
  const checkpointSeq = async () => {
    const found = await world.partition.documents.read(CHECKPOINT_DOCUMENT, anyPayload);
    return found.ok ? (found.value as { journalSeq: number } | null)?.journalSeq : "unreadable";
  };
  return { world, journal, driver, id: id.value, journalPath, text, checkpointSeq };
}

describe("start", () => {
  it("refuses a second recording and low storage, and keeps directories over an unreadable recording", async () => {
    const { world, id, journal, driver } = await started();
    expect(await journal.start(driver.startInput())).toEqual({
      ok: false,
      failure: { kind: "invalid", reason: "recording-exists" },
    });

    const other = await journalWorld();
    other.store.availableBytes = 33554431;
    const lowDriver = new RideDriver(other.journal());
    expect(await lowDriver.journal.start(lowDriver.startInput())).toEqual({
      ok: false,
      failure: { kind: "low-storage", availableBytes: 33554431, requiredBytes: 33554432 },
    });

    const recordingPath = `${partitionDirectory(PARTITION_ID)}/recording.json`;
    await world.deps.fileSystem.writeText(recordingPath, "{not json");
    const again = await world.journal().start(driver.startInput());
    expect(again.ok).toBe(false);
    expect(world.store.paths()).toContain(`${recordingsDir}/${id}/journal.ndjson`);
  });
});

describe("appending", () => {
  it("resends only what did not land after failed appends", async () => {
    const { world, journal, driver, text } = await started();
    await driver.ride(3);
    world.store.failNext("append", { mode: "after-commit" });
    expect((await driver.second()).stalled).toMatchObject({ kind: "io", operation: "appendText" });
    world.store.failNext("append");
    expect((await driver.second()).stalled).toMatchObject({ kind: "io", operation: "appendText" });
    const ack = await driver.second();
    expect(ack.stalled).toBeNull();
    const parsed = parseJournalText(await text());
    expect(parsed.corruptFrom).toBeNull();
    expect(parsed.lines.map((l) => l.seq)).toEqual(parsed.lines.map((_, i) => i + 1));
    const ordinals = parsed.lines.flatMap((l) =>
      l.effect.kind === "journalSample" ? [l.effect.activeSecondOrdinal] : [],
    );
    expect(ordinals).toEqual([0, 1, 2, 3, 4, 5]);
    expect(ack).toEqual({ durableSeq: parsed.lines.length, durableActiveSecond: 5, stalled: null });
    expect(journal.ack()).toEqual(ack);
  });

  it("checkpoints every ten seconds of wall time and at once after an event", async () => {
    const { journal, driver, checkpointSeq } = await started();
    await driver.ride(1);
    const first = await checkpointSeq();
    const at = driver.wallMs;
    await driver.second();
    await journal.checkpoint(driver.state, at + 9999);
    expect(await checkpointSeq()).toBe(first);
    await journal.checkpoint(driver.state, at + 10000);
    const second = await checkpointSeq();
    expect(second).toBeGreaterThan(first as number);
    await driver.event({ kind: "manualPause", monotonicMs: driver.t });
    await journal.checkpoint(driver.state, at + 10001);
    expect(await checkpointSeq()).toBe((second as number) + 1);
  });

  type Started = Awaited<ReturnType<typeof started>>;
  it.each([
    {
      name: "its last second was never recorded",
      failure: { kind: "stalled" },
      // The engine moves on; its effects reach the journal only afterwards.
      async behind({ driver }: Started) {
        const effects = driver.step();
        return async () => driver.journal.record(effects, driver.wallMs);
      },
    },
    {
      name: "its last second's append failed and fails again at the checkpoint",
      failure: { kind: "io", operation: "appendText" },
      async behind({ world, driver }: Started) {
        world.store.failNext("append");
        expect((await driver.second()).stalled).toMatchObject({ kind: "io" });
        world.store.failNext("append");
        return async () => driver.journal.ack();
      },
    },
  ])("refuses a checkpoint when the journal is behind the engine: $name", async (row) => {
    const world = await started();
    const { journal, driver, checkpointSeq } = world;
    await driver.ride(3);
    const before = await checkpointSeq();
    const catchUp = await row.behind(world);
    expect(await journal.checkpoint(driver.state, driver.wallMs, { force: true })).toMatchObject({
      ok: false,
      failure: row.failure,
    });
    expect(await checkpointSeq()).toBe(before);

    await catchUp();
    // Less than ten seconds after the last checkpoint: only the refused one makes this one due.
    expect((await journal.checkpoint(driver.state, driver.wallMs)).ok).toBe(true);
    expect(journal.ack()).toMatchObject({ durableActiveSecond: 3, stalled: null });
    expect(await checkpointSeq()).toBe(journal.ack().durableSeq);
  });

  it("seals once, refuses records after, and refuses another outcome", async () => {
    const { journal, driver, text } = await started();
    await driver.ride(2);
    const sealed = await journal.seal("ended_early", driver.state, driver.wallMs);
    expect(sealed.ok && sealed.value.entries.at(-1)!.effect).toEqual({
      kind: "journalEvent",
      event: "ended",
      outcome: "ended_early",
    });
    const before = await text();
    expect((await driver.second()).stalled).toEqual({ kind: "sealed" });
    const again = await journal.seal("ended_early", driver.state, driver.wallMs);
    expect(again.ok).toBe(true);
    expect(await text()).toBe(before);
    expect(await journal.seal("completed", driver.state, driver.wallMs)).toEqual({
      ok: false,
      failure: { kind: "terminal", outcome: "ended_early" },
    });
  });
});

describe("recovery", () => {
  it("quarantines a torn tail and rewrites the journal", async () => {
    const { world, driver, journalPath, text, id } = await started();
    await driver.ride(3);
    const good = await text();
    await world.deps.fileSystem.appendText(journalPath, '{"seq":99,"wallMs":1');
    const recovered = await world.journal().recoverRecording();
    expect(recovered).toMatchObject({
      ok: true,
      value: { kind: "recoverable", choices: ["resume", "save-ended-early", "discard"] },
    });
    expect(await text()).toBe(good);
    const tail = recovered.ok ? recovered.value?.quarantinedTail : undefined;
    expect(tail).toMatch(
      new RegExp(`recordings/${id}/journal\\.corrupt-\\d+-[0-9a-f]{8}-\\d+\\.ndjson$`),
    );
    expect(await world.deps.fileSystem.readText(tail!)).toBe('{"seq":99,"wallMs":1');
  });

  it("keeps lines 1 and 2 of a journal numbered 1, 2, 4", async () => {
    const { world, journalPath, text } = await started();
    const lines = parseJournalText(await text()).lines;
    await world.deps.fileSystem.writeText(
      journalPath,
      [1, 2, 4].map((seq) => serializeJournalLine({ ...lines[0]!, seq })).join(""),
    );
    const recovered = await world.journal().recoverRecording();
    expect(recovered.ok && recovered.value?.entries.map((e) => e.seq)).toEqual([1, 2]);
    expect(parseJournalText(await text()).lines.length).toBe(2);
  });

  it.each<[string, (s: Awaited<ReturnType<typeof started>>) => Promise<unknown>, string, string[]]>(
    [
      [
        "a running ride",
        (s) => s.driver.ride(5),
        "recoverable",
        ["resume", "save-ended-early", "discard"],
      ],
      ["no active second yet", async () => undefined, "recoverable", ["resume", "discard"]],
      [
        "a sealed ride",
        async (s) => {
          await s.driver.ride(5);
          await s.journal.seal("ended_early", s.driver.state, s.driver.wallMs);
        },
        "finalizing",
        ["discard"],
      ],
      [
        "a deleted directory",
        async (s) => {
          await s.driver.ride(2);
          await s.world.deps.fileSystem.remove(`${recordingsDir}/${s.id}`);
        },
        "discarded",
        ["discard"],
      ],
      [
        "a corrupt checkpoint",
        async (s) => {
          await s.driver.ride(5);
          await s.world.deps.fileSystem.writeText(
            `${partitionDirectory(PARTITION_ID)}/recording-checkpoint.json`,
            "garbage",
          );
        },
        "recoverable",
        ["save-ended-early", "discard"],
      ],
      [
        "a checkpoint behind the journal",
        async (s) => {
          await s.driver.ride(1);
          for (let i = 0; i < 4; i += 1) await s.driver.second();
        },
        "recoverable",
        ["resume", "save-ended-early", "discard"],
      ],
    ],
  )("answers %s", async (_name, setup, kind, choices) => {
    const s = await started();
    await setup(s);
    expect(await s.world.journal().recoverRecording()).toMatchObject({
      ok: true,
      value: { kind, choices },
    });
  });

  it("answers null without a recording and cleans up strays", async () => {
    const world = await journalWorld();
    await world.deps.fileSystem.ensureDirectory(`${recordingsDir}/stray`);
    expect(await world.journal().recoverRecording()).toEqual({ ok: true, value: null });
    expect(world.store.paths().some((p) => p.includes("stray"))).toBe(false);
  });

  it("resumes after a crash and refuses altered entries", async () => {
    const { world, driver, text } = await started();
    await driver.ride(12);
    for (let i = 0; i < 2; i += 1) await driver.second();
    const journal = world.journal();
    const recovered = await journal.recoverRecording();
    if (!recovered.ok || recovered.value === null) throw new Error("recovery");
    const recovery = recovered.value;
    expect(recovery.entries.length).toBeGreaterThan(recovery.resumeEntries.length);

    const altered = {
      ...recovery,
      resumeEntries: recovery.resumeEntries.map((e, i) =>
        i === 2 ? { ...e, wallMs: e.wallMs + 1 } : e,
      ),
    };
    expect(await journal.resume(altered)).toEqual({
      ok: false,
      failure: { kind: "invalid", reason: "resume" },
    });

    expect(await journal.resume(recovery)).toEqual({ ok: true, value: null });
    expect(parseJournalText(await text()).lines.length).toBe(recovery.resumeEntries.length);
    expect(world.store.paths().some((p) => p.includes("journal.corrupt-"))).toBe(true);
    expect(journal.ack()).toMatchObject({ durableSeq: recovery.journalSeq, stalled: null });
  });

  it("continues the journal's own numbering when its checkpoint counts a lost tail", async () => {
    const { world, driver, text, journalPath, checkpointSeq } = await started();
    await driver.ride(12);
    await driver.event({ kind: "manualPause", monotonicMs: driver.t });
    expect((await driver.journal.checkpoint(driver.state, driver.wallMs)).ok).toBe(true);
    const lines = (await text()).split("\n").filter((line) => line !== "");
    expect(await checkpointSeq()).toBe(lines.length);
    await world.deps.fileSystem.writeText(journalPath, `${lines.slice(0, -1).join("\n")}\n`);

    const journal = world.journal();
    const recovered = await journal.recoverRecording();
    if (!recovered.ok || recovered.value === null) throw new Error("recovery");
    expect(recovered.value.choices).toContain("resume");
    expect((await journal.resume(recovered.value)).ok).toBe(true);
    const ack = await journal.record(
      [{ kind: "journalEvent", event: "resumed" }],
      driver.wallMs + 1000,
    );
    const parsed = parseJournalText(await text());
    expect(parsed.corruptFrom).toBeNull();
    expect(parsed.lines.map((line) => line.seq)).toEqual(lines.map((_, i) => i + 1));
    expect(ack).toMatchObject({ durableSeq: lines.length, stalled: null });
  });
});

describe("sealing after faults", () => {
  it.each<["fail" | "after-commit"]>([["fail"], ["after-commit"]])(
    "retries a seal whose ended append failed (%s) without a duplicate",
    async (mode) => {
      const { world, journal, driver, text } = await started();
      await driver.ride(3);
      world.store.failNext("append", { mode });
      expect((await journal.seal("ended_early", driver.state, driver.wallMs)).ok).toBe(false);
      const sealed = await journal.seal("ended_early", driver.state, driver.wallMs);
      expect(sealed.ok).toBe(true);
      const lines = parseJournalText(await text()).lines;
      expect(
        lines.filter((l) => l.effect.kind === "journalEvent" && l.effect.event === "ended"),
      ).toHaveLength(1);
      expect(
        (await world.partition.recording.read()).ok && (await world.partition.recording.read()),
      ).toMatchObject({ value: { status: "finalizing" } });
    },
  );

  it("saves an interrupted ride as ended early from its recovery", async () => {
    const { world, driver } = await started();
    await driver.ride(12);
    const journal = world.journal();
    const recovered = await journal.recoverRecording();
    if (!recovered.ok || recovered.value === null) throw new Error("recovery");
    expect(recovered.value.choices).toContain("save-ended-early");
    const sealed = await journal.seal(
      "ended_early",
      recovered.value.snapshot,
      driver.wallMs + 60_000,
    );
    expect(sealed.ok && sealed.value.outcome).toBe("ended_early");
    const again = await world.journal().recoverRecording();
    expect(again.ok && again.value?.kind).toBe("finalizing");
  });
});
