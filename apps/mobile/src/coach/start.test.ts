// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  applyEngineEvent,
  contentFromRows,
  createInitialEngineState,
  startAfterPreflightCountdown,
  type EngineState,
} from "@corvanta/domain";
import { createCockpitStore } from "../cockpit/store";
import { WORKOUT_VERSION_ID } from "../journal/testing";
import { readRideState } from "./rideRead";
import { cockpitRideSource } from "./start";

const PLAN = contentFromRows(WORKOUT_VERSION_ID, [
  [30, 80],
  [30, 100],
]);

/** A trainerless ride three seconds in. */
function riding(): EngineState {
  const created = createInitialEngineState({
    content: PLAN,
    ftpWatts: 240,
    assessment: false,
    trainerless: true,
    startedAtWallMs: 1_767_000_000_000,
    snapshotSchemaVersion: 1,
  });
  if (!created.ok) throw new Error("engine");
  const started = startAfterPreflightCountdown(created.value, 10_000);
  if (started.rejection !== undefined) throw new Error(started.rejection.message);
  const advanced = applyEngineEvent(started.state, { kind: "advanceTo", monotonicMs: 13_000 });
  if (advanced.rejection !== undefined) throw new Error(advanced.rejection.message);
  return advanced.state;
}

describe("the coach's reading of the cockpit store", () => {
  it("reads nothing without an engine and the running ride's state with one", () => {
    const store = createCockpitStore();
    const source = cockpitRideSource(store);
    const settings = { preferences: undefined, summary: null };
    expect(readRideState(source, settings)).toBeNull();

    const engine = riding();
    store.setEngine(engine);
    store.setNow(engine.lastMonotonicMs);
    expect([source.enginePhase(), source.content(), source.ftpWatts()]).toEqual([
      engine.phase,
      PLAN,
      240,
    ]);
    const read = readRideState(source, settings);
    expect(read).toMatchObject({ intervalKey: "1/2", rideRunning: true, cueSnapshot: null });
    expect(read?.text).toContain("240");
  });
});
