import { describe, expect, it } from "vitest";
import { memoryLocalStore } from "@corvanta/test-support";
import { createPartition } from "../rider/partition";
import { partitionDirectory } from "../storage/layout";
import { createGeneratedActions } from "./actions";
import { buildGeneratedWorkout } from "./builder";
import { createGeneratedStore } from "./store";
import { sampleDesign, testSha256, workoutId } from "./testing";

const ACCOUNT_A = "0194a000-0000-7000-8000-00000000a001";
const ACCOUNT_B = "0194a000-0000-7000-8000-00000000b002";

async function setUp() {
  const local = memoryLocalStore();
  const partitions = await Promise.all(
    [ACCOUNT_A, ACCOUNT_B].map(async (id) => {
      await local.deps.fileSystem.ensureDirectory(partitionDirectory(id));
      return createPartition(local.deps, id, 1);
    }),
  );
  const store = createGeneratedStore();
  const triggers: string[] = [];
  const actions = createGeneratedActions({
    store,
    clock: local.sources.clock,
    triggerRideSync: (reason) => triggers.push(reason),
    localStore: local.deps,
  });
  return { local, a: partitions[0]!, b: partitions[1]!, store, actions, triggers };
}

const built = buildGeneratedWorkout(sampleDesign(), { id: workoutId(1), sha256: testSha256 });
if (!built.ok) throw new Error("fixture does not build");
const WORKOUT = built.value;

describe("the generated-workouts store", () => {
  it("follows the open partition: none, loading, ready", async () => {
    const { a, store } = await setUp();
    expect(store.getGeneratedSnapshot().status).toBe("none");
    const seen: string[] = [];
    store.subscribeGeneratedWorkouts(() => seen.push(store.getGeneratedSnapshot().status));
    await store.openGeneratedWorkouts(a);
    expect(seen).toEqual(["loading", "ready"]);
    expect(store.getGeneratedSnapshot()).toEqual({
      status: "ready",
      partitionId: ACCOUNT_A,
      noticeVersion: null,
      workouts: [],
    });
    await store.openGeneratedWorkouts(null);
    expect(store.getGeneratedSnapshot().status).toBe("none");
  });

  it("ignores a read that finishes after a newer open", async () => {
    const { local, a, b, store } = await setUp();
    await a.generatedWorkouts.update((d) => ({ ...d, noticeVersion: "old" }));
    const hold = local.store.holdNext((r) => r.op === "readText" && r.path.includes(ACCOUNT_A));
    const first = store.openGeneratedWorkouts(a);
    await store.openGeneratedWorkouts(b);
    hold.release();
    await first;
    expect(store.getGeneratedSnapshot()).toMatchObject({
      status: "ready",
      partitionId: ACCOUNT_B,
      noticeVersion: null,
    });
  });

  it("tells a corrupt document from an unreadable one and reads an unreadable one again", async () => {
    const { local, a, store } = await setUp();
    await local.store.handle({
      op: "writeText",
      path: `${partitionDirectory(ACCOUNT_A)}/generated-workouts.json`,
      text: "{",
    });
    await store.openGeneratedWorkouts(a);
    expect(store.getGeneratedSnapshot().status).toBe("corrupt");
    await local.store.handle({
      op: "remove",
      path: `${partitionDirectory(ACCOUNT_A)}/generated-workouts.json`,
    });
    local.store.failNext("exists");
    local.store.failNext("readText");
    await store.openGeneratedWorkouts(a);
    expect(store.getGeneratedSnapshot().status).toBe("unreadable");
    await store.retryGeneratedRead();
    expect(store.getGeneratedSnapshot().status).toBe("ready");
  });

  it("refuses a commit with no open document or for another partition", async () => {
    const { a, b, store } = await setUp();
    const closed = {
      ok: false,
      failure: { kind: "io", operation: "closed", path: "generated-workouts" },
    };
    expect(await store.commitGeneratedWorkouts((d) => d, { partition: a })).toEqual(closed);
    await store.openGeneratedWorkouts(a);
    expect(await store.commitGeneratedWorkouts((d) => d, { partition: b })).toEqual(closed);
  });

  it("does not publish a commit that finished after a newer open", async () => {
    const { local, a, b, store } = await setUp();
    await store.openGeneratedWorkouts(a);
    const hold = local.store.holdNext((r) => r.op === "move" && r.to?.includes(ACCOUNT_A) === true);
    const commit = store.commitGeneratedWorkouts((d) => ({ ...d, noticeVersion: "x" }), {
      partition: a,
    });
    await new Promise((r) => setTimeout(r, 0));
    await store.openGeneratedWorkouts(b);
    hold.release();
    expect((await commit).ok).toBe(true);
    expect(store.getGeneratedSnapshot()).toMatchObject({
      partitionId: ACCOUNT_B,
      noticeVersion: null,
    });
  });
});

describe("the generated-workouts actions", () => {
  it("acknowledges the notice without asking for a sync", async () => {
    const { a, store, actions, triggers } = await setUp();
    await store.openGeneratedWorkouts(a);
    expect(await actions.acknowledgeNotice()).toBe(true);
    expect(store.getGeneratedSnapshot().noticeVersion).toBe("workout-generation-v1");
    expect(triggers).toEqual([]);
  });

  it("saves a workout once, pending, and asks for a sync each time it succeeds", async () => {
    const { a, store, actions, triggers } = await setUp();
    await store.openGeneratedWorkouts(a);
    expect(await actions.save(WORKOUT)).toBe(true);
    expect(await actions.save(WORKOUT)).toBe(true);
    expect(store.getGeneratedSnapshot().workouts).toEqual([
      { ...WORKOUT, createdAt: "2026-12-27T12:00:00.000Z", hiddenAt: null, state: "pending" },
    ]);
    expect(triggers).toEqual(["workouts", "workouts"]);
  });

  it("fails every action while no partition is open, without a sync", async () => {
    const { actions, triggers } = await setUp();
    expect([
      await actions.acknowledgeNotice(),
      await actions.save(WORKOUT),
      await actions.remove(WORKOUT.id),
      await actions.reset(),
    ]).toEqual([false, false, false, false]);
    expect(triggers).toEqual([]);
  });

  it.each([
    ["nothing refers to it", () => undefined, "deleting", null],
    ["a recording is pending", "recording", "pending", "2026-12-27T12:00:00.000Z"],
    ["the rides cannot be read", "rides", "pending", "2026-12-27T12:00:00.000Z"],
  ] as const)("removes a workout when %s", async (_, setup, state, hiddenAt) => {
    const { local, a, store, actions } = await setUp();
    await store.openGeneratedWorkouts(a);
    await actions.save(WORKOUT);
    if (setup === "recording") {
      await local.store.handle({
        op: "writeText",
        path: `${partitionDirectory(ACCOUNT_A)}/recording.json`,
        text: "{",
      });
    } else if (setup === "rides") {
      await local.store.handle({
        op: "writeText",
        path: `${partitionDirectory(ACCOUNT_A)}/rides.json`,
        text: "{",
      });
    }
    expect(await actions.remove(WORKOUT.id)).toBe(true);
    const read = await a.generatedWorkouts.read();
    const entry = read.ok ? read.value.workouts[0] : undefined;
    expect([entry?.state, entry?.hiddenAt]).toEqual([state, hiddenAt]);
  });

  it("removes with the write reserve bypassed", async () => {
    const { local, a, store, actions } = await setUp();
    await store.openGeneratedWorkouts(a);
    await actions.save(WORKOUT);
    local.store.availableBytes = 1;
    expect(await actions.save({ ...WORKOUT, id: workoutId(2) })).toBe(false);
    expect(await actions.remove(WORKOUT.id)).toBe(true);
  });
});
