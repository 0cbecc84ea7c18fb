import { describe, expect, it } from "vitest";
import { memoryLocalStore } from "@corvanta/test-support";
import { createPartition } from "../rider/partition";
import { partitionDirectory } from "../storage/layout";
import { createVoiceCoachDocumentStore } from "./document";

const A = "0194a000-0000-7000-8000-00000000a001";
const B = "0194a000-0000-7000-8000-00000000b002";

async function setUp() {
  const local = memoryLocalStore();
  const [a, b] = await Promise.all(
    [A, B].map(async (id) => {
      await local.deps.fileSystem.ensureDirectory(partitionDirectory(id));
      return createPartition(local.deps, id, 1);
    }),
  );
  return { local, a: a!, b: b!, store: createVoiceCoachDocumentStore() };
}

describe("the voice-coach document", () => {
  it("acknowledges the notice and switches the welcome for the open partition only", async () => {
    const { a, b, store } = await setUp();
    await store.openVoiceCoachNotice(a);
    expect(store.getVoiceCoachNotice()).toEqual({
      partitionId: A,
      status: "ready",
      noticeSeen: false,
      welcome: false,
    });
    expect(await store.acknowledgeVoiceCoachNotice()).toBe(true);
    expect(await store.setWelcome(true, B)).toBe(false);
    expect(await store.setWelcome(true, A)).toBe(true);
    expect([store.isVoiceCoachNoticeSeen(), store.welcomeEnabled()]).toEqual([true, true]);
    expect(await a.voiceCoach.read()).toEqual({
      ok: true,
      value: { noticeVersion: "voice-coach-v1", welcomeVersion: "voice-welcome-v1" },
    });
    await store.openVoiceCoachNotice(b);
    expect([store.isVoiceCoachNoticeSeen(), store.welcomeEnabled()]).toEqual([false, false]);
    await store.openVoiceCoachNotice(a);
    expect(await store.setWelcome(false, A)).toBe(true);
    expect(store.welcomeEnabled()).toBe(false);
  });

  it("ignores a read that finishes after a newer open, and writes under low storage", async () => {
    const { local, a, b, store } = await setUp();
    await a.voiceCoach.update((d) => ({ ...d, noticeVersion: "voice-coach-v1" }));
    const hold = local.store.holdNext((r) => r.op === "readText" && r.path.includes(A));
    const first = store.openVoiceCoachNotice(a);
    await store.openVoiceCoachNotice(b);
    hold.release();
    await first;
    expect(store.getVoiceCoachNotice()).toMatchObject({ partitionId: B, noticeSeen: false });
    local.store.availableBytes = 1;
    expect(await store.acknowledgeVoiceCoachNotice()).toBe(true);
  });
});
