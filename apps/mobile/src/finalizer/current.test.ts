import { beforeEach, describe, expect, it, vi } from "vitest";
import { memoryLocalStore } from "@corvanta/test-support";
import { createRideJournal } from "../journal";
import { RELEASE, RideDriver, steadyContent } from "../journal/testing";
import type { Partition } from "../rider/partition";

type Env = ReturnType<typeof memoryLocalStore>;

// Each test gets its own process-wide rider store, change listeners and connected finalizer.
async function freshModules() {
  vi.resetModules();
  return {
    current: await import("./current"),
    changes: await import("./changes"),
    rider: await import("../rider/store"),
  };
}

let modules: Awaited<ReturnType<typeof freshModules>>;
beforeEach(async () => {
  modules = await freshModules();
});

function connect(env: Env, rideActive: () => boolean = () => false) {
  modules.current.connectRideFinalizer({
    fileSystem: env.deps.fileSystem,
    random: env.sources.random,
    clock: env.sources.clock,
    rideActive,
  });
}

async function ready(env: Env): Promise<Partition> {
  const state = await modules.rider.initRiderStore(env.deps);
  if (state.kind !== "ready") throw new Error(JSON.stringify(state));
  return state.partition;
}

/** A ride of `seconds` journaled and sealed on the rider store's partition. */
async function sealOn(env: Env, partition: Partition, seconds = 60): Promise<string> {
  const journal = createRideJournal({
    partition,
    fileSystem: env.deps.fileSystem,
    random: env.sources.random,
    clock: env.sources.clock,
    release: RELEASE,
  });
  const driver = new RideDriver(journal, steadyContent(seconds));
  const started = await journal.start(driver.startInput());
  if (!started.ok) throw new Error(JSON.stringify(started.failure));
  await driver.begin();
  await driver.ride(seconds - 1);
  await driver.second();
  const sealed = await journal.seal("completed", driver.state, driver.wallMs);
  if (!sealed.ok) throw new Error(JSON.stringify(sealed.failure));
  return started.value;
}

const UNAVAILABLE = "Rider partition is unavailable.";

describe("the connected finalizer and FIT file store", () => {
  it.each([
    { connected: false, storeReady: false },
    { connected: true, storeReady: false },
    { connected: false, storeReady: true },
  ])("are unavailable when connected=$connected and storeReady=$storeReady", async (row) => {
    const env = memoryLocalStore();
    if (row.connected) connect(env);
    if (row.storeReady) await ready(env);
    expect(() => modules.current.getRideFinalizer()).toThrow(UNAVAILABLE);
    expect(() => modules.current.getRideFitFiles()).toThrow(UNAVAILABLE);
  });

  it("are made once per partition, unavailable while it reopens, and remade for the new one", async () => {
    const env = memoryLocalStore();
    connect(env);
    await ready(env);
    const { getRideFinalizer, getRideFitFiles } = modules.current;
    const finalizer = getRideFinalizer();
    const fitFiles = getRideFitFiles();
    expect(getRideFinalizer()).toBe(finalizer);
    expect(getRideFitFiles()).toBe(fitFiles);

    const reopening = modules.rider.reopenRiderStore();
    expect(() => getRideFinalizer()).toThrow(UNAVAILABLE);
    expect(() => getRideFitFiles()).toThrow(UNAVAILABLE);
    expect((await reopening).kind).toBe("ready");
    expect(getRideFinalizer()).not.toBe(finalizer);
    expect(getRideFitFiles()).not.toBe(fitFiles);
    expect(getRideFinalizer()).toBe(getRideFinalizer());
  });

  it("finalize and delete on the current partition, see the cockpit's ride flag, and tell subscribers", async () => {
    const env = memoryLocalStore();
    let rideActive = true;
    connect(env, () => rideActive);
    const partition = await ready(env);
    const id = await sealOn(env, partition);
    const { getRideFinalizer, getRideFitFiles } = modules.current;
    const heard: string[] = [];
    const stopped: string[] = [];
    modules.changes.subscribeRideChanges((change) => heard.push(change));
    const unsubscribe = modules.changes.subscribeRideChanges((change) => stopped.push(change));

    expect(await getRideFinalizer().inspectPendingRecording()).toEqual({ kind: "active" });
    rideActive = false;
    expect(await getRideFinalizer().inspectPendingRecording()).toEqual({
      kind: "sealed",
      recordingId: id,
    });
    expect(heard).toEqual([]);

    expect(await getRideFinalizer().finalizePendingRide(id)).toEqual({
      kind: "finalized",
      rideId: id,
      released: true,
    });
    expect(heard).toEqual(["finalized"]);
    const ride = await getRideFinalizer().findRide(id);
    expect(ride?.rideId).toBe(id);
    expect(await getRideFitFiles().status(ride!)).toBe("intact");
    expect(env.store.paths()).toContain(`partitions/${partition.partitionId}/rides/${id}.fit`);

    // Finalizing a ride that is already stored answers finalized again, and says so again.
    expect(await getRideFinalizer().finalizePendingRide(id)).toEqual({
      kind: "finalized",
      rideId: id,
      released: true,
    });
    expect(await getRideFinalizer().inspectPendingRecording()).toEqual({ kind: "none" });

    unsubscribe();
    unsubscribe();
    expect(await getRideFinalizer().deleteRide(id)).toBe("deleted");
    expect(await getRideFinalizer().deleteRide("not-a-ride-id")).toBe("failed");
    expect(heard).toEqual(["finalized", "finalized", "deleted", "deleted"]);
    expect(stopped).toEqual(["finalized", "finalized"]);
    expect(await getRideFitFiles().status(ride!)).toBe("missing");
  });
});
