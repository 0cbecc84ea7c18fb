import { beforeEach, describe, expect, it } from "vitest";
import { memoryLocalStore } from "@corvanta/test-support";
import { createPartition } from "../rider/partition";
import type { LocalRide } from "../rider/schemas";
import { partitionDirectory } from "../storage/layout";
import { createGeneratedActions } from "./actions";
import { buildGeneratedWorkout, type GeneratedWorkout } from "./builder";
import { createGeneratedStore } from "./store";
import { createGeneratedQueueHooks } from "./sync";
import { memoryRiderWorkouts, sampleDesign, testSha256, workoutId } from "./testing";

const ACCOUNT = "0194a000-0000-7000-8000-00000000a001";

function workout(index: number, name = `Workout ${index}`): GeneratedWorkout {
  const built = buildGeneratedWorkout(sampleDesign({ name }), {
    id: workoutId(index),
    sha256: testSha256,
  });
  if (!built.ok) throw new Error("fixture does not build");
  return built.value;
}

/** The workout as the device stores it before its row is sent. */
const stored = (w: GeneratedWorkout) => ({
  ...w,
  createdAt: "2026-12-27T09:00:00.000Z",
  hiddenAt: null,
  state: "pending" as const,
});

function rideOf(w: GeneratedWorkout): LocalRide {
  return {
    rideId: "0194a000-0000-7000-8000-0000000b0001",
    workoutVersionId: w.id,
    contentHash: w.content.contentHash,
    ftpRecordId: "0194a000-0000-7000-8000-0000000c0001",
    ftpWatts: 200,
    intensityPercent: 100,
    outcome: "completed",
    startedAt: "2026-12-27T10:00:00.000Z",
    endedAt: "2026-12-27T10:20:00.000Z",
    plannedSeconds: w.durationSeconds,
    activeSeconds: w.durationSeconds,
    elapsedSeconds: w.durationSeconds,
    completionRatio: 1,
    averagePowerWatts: null,
    normalizedPowerWatts: null,
    maxPowerWatts: null,
    kilojoules: 0,
    intensityFactor: null,
    tss: null,
    averageCadenceRpm: null,
    maxCadenceRpm: null,
    averageHeartRateBpm: null,
    maxHeartRateBpm: null,
    ftpSuggestion: null,
    fit: { byteCount: 10, sha256: "b".repeat(64) },
    finalizedAt: "2026-12-27T10:21:00.000Z",
  };
}

async function device() {
  const local = memoryLocalStore();
  await local.deps.fileSystem.ensureDirectory(partitionDirectory(ACCOUNT));
  const partition = createPartition(local.deps, ACCOUNT, 1);
  const store = createGeneratedStore();
  await store.openGeneratedWorkouts(partition);
  const triggers: string[] = [];
  const actions = createGeneratedActions({
    store,
    clock: local.sources.clock,
    triggerRideSync: (reason) => triggers.push(reason),
    localStore: local.deps,
  });
  const hooks = createGeneratedQueueHooks(
    { store, sha256: testSha256, nowMs: local.sources.clock.nowMs },
    partition,
  );
  const document = async () => {
    const read = await partition.generatedWorkouts.read();
    if (!read.ok) throw new Error("unreadable");
    return read.value;
  };
  const listed = () =>
    store.getGeneratedSnapshot().workouts.map((w) => [w.id, w.state, w.hiddenAt]);
  return { local, partition, store, actions, hooks, triggers, document, listed };
}

type Device = Awaited<ReturnType<typeof device>>;

describe("generated workouts on two devices", () => {
  let table: ReturnType<typeof memoryRiderWorkouts>;
  let a: Device;
  let b: Device;
  const sync = async (d: Device) => {
    const synced = await d.hooks.sync(table.remote, ACCOUNT);
    return synced.ok ? null : synced.failure;
  };
  beforeEach(async () => {
    table = memoryRiderWorkouts();
    a = await device();
    b = await device();
  });

  it("brings a workout saved on one device to the other", async () => {
    expect(await a.actions.save(workout(1))).toBe(true);
    expect(a.triggers).toEqual(["workouts"]);
    expect(a.listed()).toEqual([[workoutId(1), "pending", null]]);
    expect(await sync(a)).toBeNull();
    expect(a.listed()).toEqual([[workoutId(1), "synced", null]]);
    expect(await sync(b)).toBeNull();
    expect(b.listed()).toEqual([[workoutId(1), "synced", null]]);
    expect(b.store.getGeneratedSnapshot().workouts[0]?.content).toEqual(workout(1).content);
    expect(b.store.getGeneratedSnapshot().workouts[0]?.createdAt).toBe("2026-12-27T12:00:00.000Z");
  });

  it("hides a ridden workout on both devices instead of deleting it", async () => {
    const w = workout(1);
    await a.actions.save(w);
    await sync(a);
    await sync(b);
    table.ridden.add(w.id);
    expect(await a.partition.rides.append(rideOf(w))).toEqual({ ok: true, value: undefined });
    expect(await a.actions.remove(w.id)).toBe(true);
    const hiddenAt = "2026-12-27T12:00:00.000Z";
    expect(a.listed()).toEqual([[w.id, "pending", hiddenAt]]);
    expect(await sync(a)).toBeNull();
    expect(table.rows.get(w.id)?.hidden_at).toBe(hiddenAt);
    expect(await sync(b)).toBeNull();
    expect(b.listed()).toEqual([[w.id, "synced", hiddenAt]]);
    expect(a.store.getGeneratedSnapshot().workouts[0]?.name).toBe("Workout 1");
  });

  it("turns a deletion the backend refuses for rides into a hide", async () => {
    const w = workout(1);
    await a.actions.save(w);
    await sync(a);
    table.ridden.add(w.id);
    await a.actions.remove(w.id);
    expect(a.store.getGeneratedSnapshot().workouts).toEqual([]);
    expect(await sync(a)).toBeNull();
    const [entry] = (await a.document()).workouts;
    expect([entry?.state, entry?.hiddenAt]).toEqual(["synced", "2026-12-27T12:00:00.000Z"]);
    expect(table.rows.get(w.id)?.hidden_at).toBe("2026-12-27T12:00:00.000Z");
  });

  it("keeps an unridden workout deleted across later pulls", async () => {
    const w = workout(1);
    await a.actions.save(w);
    await sync(a);
    expect(await a.actions.remove(w.id)).toBe(true);
    expect(await sync(a)).toBeNull();
    expect(table.rows.has(w.id)).toBe(false);
    expect(await a.document()).toMatchObject({ workouts: [], deletedIds: [w.id] });
    await b.actions.save(w);
    await sync(b);
    expect(await sync(a)).toBeNull();
    expect(table.rows.has(w.id)).toBe(false);
    expect(a.listed()).toEqual([]);
  });

  it("takes back a workout deleted locally that the backend keeps for rides, as hidden", async () => {
    const w = workout(1);
    await b.hooks.ensureWorkout(table.remote, ACCOUNT, stored(w));
    table.ridden.add(w.id);
    await a.partition.generatedWorkouts.update((d) => ({ ...d, deletedIds: [w.id] }));
    expect(await sync(a)).toBeNull();
    const hiddenAt = "2026-12-27T12:00:00.000Z";
    expect(await a.document()).toMatchObject({ deletedIds: [] });
    expect((await a.document()).workouts.map((e) => [e.id, e.state, e.hiddenAt])).toEqual([
      [w.id, "pending", hiddenAt],
    ]);
    expect(await sync(a)).toBeNull();
    expect(a.listed()).toEqual([[w.id, "synced", hiddenAt]]);
    expect(table.rows.get(w.id)?.hidden_at).toBe(hiddenAt);
  });

  it("counts a row already there as unchanged only when it holds the same workout", async () => {
    const w = workout(1);
    expect(await a.hooks.ensureWorkout(table.remote, ACCOUNT, stored(w))).toEqual({
      ok: true,
      value: "inserted",
    });
    expect(await b.hooks.ensureWorkout(table.remote, ACCOUNT, stored(w))).toEqual({
      ok: true,
      value: "unchanged",
    });
    const other = { ...w, name: "Renamed" };
    expect(await b.hooks.ensureWorkout(table.remote, ACCOUNT, stored(other))).toEqual({
      ok: true,
      value: "rejected",
    });
  });

  it("leaves a rejected row pending and goes on with the others", async () => {
    const w1 = workout(1);
    await b.actions.save({ ...w1, name: "Other name" } as GeneratedWorkout);
    await a.actions.save(w1);
    await a.actions.save(workout(2));
    await sync(b);
    expect(await sync(a)).toBeNull();
    expect(a.listed()).toEqual([
      [workoutId(1), "pending", null],
      [workoutId(2), "synced", null],
    ]);
  });

  const ops = ["insertWorkout", "hideWorkout", "deleteWorkout", "listWorkouts"] as const;
  const modes = ["fail", "after-effect"] as const;
  const cases = ops.flatMap((op) => modes.map((mode) => [op, mode] as const));
  it.each(cases)("converges after one failing %s (%s)", async (op, mode) => {
    const kept = workout(1);
    const ridden = workout(2);
    const gone = workout(3);
    for (const w of [kept, ridden, gone]) await a.actions.save(w);
    await sync(a);
    await sync(b);
    table.ridden.add(ridden.id);
    await a.partition.rides.append(rideOf(ridden));
    await a.actions.remove(ridden.id);
    await a.actions.remove(gone.id);
    await b.actions.save(workout(4));

    table.fail(op, mode);
    const first = [await sync(a), await sync(b)];
    expect(first.filter((o) => o !== null).length).toBeLessThanOrEqual(1);
    for (let round = 0; round < 2; round++) {
      expect(await sync(a)).toBeNull();
      expect(await sync(b)).toBeNull();
    }

    expect([...table.rows.keys()].sort()).toEqual([kept.id, ridden.id, workoutId(4)]);
    expect(table.rows.get(ridden.id)?.hidden_at).toBe("2026-12-27T12:00:00.000Z");
    for (const d of [a, b]) {
      const doc = await d.document();
      const ids = doc.workouts.map((e) => e.id);
      expect(new Set(ids).size).toBe(ids.length);
      expect(
        doc.workouts.filter((e) => e.id !== gone.id).map((e) => [e.id, e.state, e.hiddenAt]),
      ).toEqual([
        [kept.id, "synced", null],
        [ridden.id, "synced", "2026-12-27T12:00:00.000Z"],
        [workoutId(4), "synced", null],
      ]);
    }
    expect((await a.document()).workouts.some((e) => e.id === gone.id)).toBe(false);
  });

  it("skips a corrupt document and marks the store corrupt", async () => {
    await a.actions.save(workout(1));
    await a.local.store.handle({
      op: "writeText",
      path: `${partitionDirectory(ACCOUNT)}/generated-workouts.json`,
      text: "{",
    });
    expect(await sync(a)).toBeNull();
    expect(a.store.getGeneratedSnapshot().status).toBe("corrupt");
    expect(table.calls).toEqual([]);
    expect(await a.actions.reset()).toBe(true);
    expect(a.store.getGeneratedSnapshot()).toMatchObject({ status: "ready", workouts: [] });
  });
});
