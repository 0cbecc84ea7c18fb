// @vitest-environment node
import { describe, expect, it } from "vitest";
import { workoutTickOf, type EngineState } from "@corvanta/domain";
import { rideWorld } from "../ride/testing";
import type { RideController } from "../ride/controller";
import type { RideSessionHost } from "../session/native";
import type { RideSession } from "../session/rideSession";
import { attachProductCockpit, DIFFERENT_RIDE_ACTIVE, subscribeToFinalization } from "./attach";
import {
  getCockpitIntentPort,
  peekLastIntent,
  resetCockpitIntentProvider,
  setCockpitIntentProvider,
} from "./intentPort";
import { canShowRideStart, rideBlocksNavigation, rideHidesTabBar } from "./policy";
import { createCockpitStore, IDLE_RIDE_STATUS, type CockpitSnapshot } from "./store";

describe("cockpit store", () => {
  it("on a rewind drops the rewound trace entries and rebuilds the metrics from the rest", async () => {
    const w = await rideWorld();
    await w.ride();
    await w.pedal(25);
    const before = w.cockpit.getSnapshot();
    const backTo = 20;
    const back = before.engine!.activeWorkoutSeconds - backTo;
    await w.controller.dispatch({ kind: "rewindInterval" });
    const after = w.cockpit.getSnapshot();
    expect(after.engine!.activeWorkoutSeconds).toBe(backTo);
    expect(back).toBeGreaterThan(0);
    expect(after.trace).toEqual(before.trace.slice(0, before.trace.length - back));
    expect(after.metrics!.activeSeconds).toBe(before.metrics!.activeSeconds - back);
    expect(after.actualByTick.length).toBe(workoutTickOf(after.engine!));
    expect(after.actualVersion).toBeGreaterThan(before.actualVersion);
  });

  it("expires a seek preview made at t at t + 10,000 ms, and not before", async () => {
    const w = await rideWorld();
    await w.ride();
    await w.pedal(2);
    const store = w.cockpit;
    const t = store.getSnapshot().nowMonotonicMs;
    store.previewSeek(40);
    expect(store.getSnapshot().seekPreview).toEqual({ tick: 40, atMs: t, back: false });
    store.setNow(t + 9999);
    expect(store.getSnapshot().seekPreview).not.toBeNull();
    store.setNow(t + 10_000);
    expect(store.getSnapshot().seekPreview).toBeNull();
  });

  it("keeps only trainer power of the engine's link from the last 3,000 ms, and drops the ring on a new link", async () => {
    const w = await rideWorld();
    await w.ride();
    const store = w.cockpit;
    const g = w.engine()!.connectionGeneration;
    const at = store.getSnapshot().nowMonotonicMs;
    store.ingestTelemetry({ kind: "trainer", connectionGeneration: g, receiptMonotonicMs: at, powerWatts: 100 });
    store.ingestTelemetry({ kind: "trainer", connectionGeneration: g - 1, receiptMonotonicMs: at + 1, powerWatts: 999 });
    store.ingestTelemetry({ kind: "trainer", connectionGeneration: g, receiptMonotonicMs: at + 2999, powerWatts: 200, cadenceRpm: 80 });
    expect(store.getSnapshot().ring.map((s) => s.powerWatts)).toEqual([100, 200]);
    store.ingestTelemetry({ kind: "trainer", connectionGeneration: g, receiptMonotonicMs: at + 3000, powerWatts: 300 });
    expect(store.getSnapshot().ring.map((s) => s.powerWatts)).toEqual([200, 300]);
    const relinked: EngineState = { ...w.engine()!, connectionGeneration: g + 1 };
    store.setEngine(relinked);
    expect(store.getSnapshot().ring).toEqual([]);
  });

  it("calls listeners once after the outermost batch, only when something changed", () => {
    const store = createCockpitStore();
    let calls = 0;
    store.subscribe(() => (calls += 1));
    store.batch(() => {
      store.setNow(5);
      store.batch(() => store.setRideStatus({ busy: true }));
      expect(store.getSnapshot().rideStatus.busy).toBe(true);
      expect(calls).toBe(0);
    });
    expect(calls).toBe(1);
    store.batch(() => undefined);
    expect(calls).toBe(1);
    const snapshot = store.getSnapshot();
    store.reset();
    expect(store.getSnapshot()).not.toBe(snapshot);
    expect(store.getSnapshot().rideStatus).toEqual(IDLE_RIDE_STATUS);
    expect(Object.isFrozen(store.getSnapshot())).toBe(true);
  });
});

describe("navigation policy", () => {
  const engineIn = (phase: EngineState["phase"]) => ({ phase }) as EngineState;
  const snapshotOf = (engine: EngineState | null, status: Partial<CockpitSnapshot["rideStatus"]> = {}) =>
    ({ engine, rideStatus: { ...IDLE_RIDE_STATUS, ...status } }) as CockpitSnapshot;
  it.each<[string, CockpitSnapshot, boolean, boolean, boolean]>([
    ["nothing", snapshotOf(null), false, true, false],
    ["a start running", snapshotOf(null, { busy: true }), true, false, false],
    ["riding", snapshotOf(engineIn("riding")), true, false, true],
    ["saving", snapshotOf(engineIn("finalized"), { persistence: "saving" }), true, false, true],
    ["a finalized ride", snapshotOf(engineIn("finalized"), { persistence: "finalized", rideId: "r" }), false, false, false],
    ["a discarded ride, busy", snapshotOf(engineIn("discarded"), { busy: true }), false, false, false],
    ["a refused start", snapshotOf(null, { failure: "preflight" }), false, false, false],
  ])("with %s: blocks %s, start %s, hides tabs %s", (_, snapshot, blocks, start, hides) => {
    expect([rideBlocksNavigation(snapshot), canShowRideStart(snapshot), rideHidesTabBar(snapshot)]).toEqual([
      blocks,
      start,
      hides,
    ]);
  });
});

describe("intent port", () => {
  it("forwards to the installed provider and lets only that provider reset it", () => {
    const seen: unknown[] = [];
    const older = { dispatch: (i: unknown) => seen.push(["older", i]) };
    const newer = { dispatch: (i: unknown) => seen.push(["newer", i]) };
    setCockpitIntentProvider(older);
    setCockpitIntentProvider(newer);
    resetCockpitIntentProvider(older);
    getCockpitIntentPort().dispatch({ kind: "manualPause" });
    expect(seen).toEqual([["newer", { kind: "manualPause" }]]);
    resetCockpitIntentProvider(newer);
    getCockpitIntentPort().dispatch({ kind: "requestEnd" });
    expect(peekLastIntent()).toEqual({ kind: "requestEnd" });
    expect(seen).toHaveLength(1);
  });
});

describe("ride route", () => {
  const hostOf = (controller: RideController): Pick<RideSessionHost, "attach"> & { detached: number } => {
    const host = {
      detached: 0,
      attach: async () => ({
        session: { ride: controller } as RideSession,
        detach: async () => {
          host.detached += 1;
        },
      }),
    };
    return host;
  };

  it("starts the request, routes intents to the controller and hands the rideId on when finalized", async () => {
    const w = await rideWorld();
    w.clear();
    const finalized: string[] = [];
    const unsubscribe = subscribeToFinalization(w.cockpit, (id) => finalized.push(id));
    const host = hostOf(w.controller);
    const attached = await attachProductCockpit(host, w.content);
    await w.controller.settled();
    expect(w.engine()?.phase).toBe("riding");
    await w.pedal(2);
    getCockpitIntentPort().dispatch({ kind: "requestEnd" });
    await w.controller.settled();
    getCockpitIntentPort().dispatch({ kind: "endChoice", choice: "save-ended-early" });
    await w.controller.settled();
    expect(finalized).toEqual([w.status().rideId]);
    w.cockpit.setRideStatus({ busy: true });
    expect(finalized).toHaveLength(1);
    unsubscribe();
    await attached.detach();
    expect(host.detached).toBe(1);
    getCockpitIntentPort().dispatch({ kind: "manualPause" });
    expect(peekLastIntent()).toEqual({ kind: "manualPause" });
  });

  it("refuses a route for another workout while a ride is active", async () => {
    const w = await rideWorld();
    await w.ride();
    const host = hostOf(w.controller);
    const other = { ...w.content, workoutVersionId: "0194a000-0000-7000-8000-00000000b777" };
    await expect(attachProductCockpit(host, other)).rejects.toThrow(DIFFERENT_RIDE_ACTIVE);
    expect(host.detached).toBe(1);
  });
});
