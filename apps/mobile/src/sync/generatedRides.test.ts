// @vitest-environment node
import { describe, expect, it } from "vitest";

import { createGeneratedActions } from "../generated/actions";
import { buildGeneratedWorkout } from "../generated/builder";
import { createGeneratedStore } from "../generated/store";
import { riderWorkoutRow } from "../generated/rows";
import { createGeneratedQueueHooks } from "../generated/sync";
import { memoryRiderWorkouts, sampleDesign, testSha256, workoutId } from "../generated/testing";
import { ACCOUNT, localRide, rideId, syncRig } from "./testing";

const built = buildGeneratedWorkout(sampleDesign(), { id: workoutId(1), sha256: testSha256 });
if (!built.ok) throw new Error("fixture does not build");
const workout = built.value;

/** A queue whose generated hooks are the product's, over one in-memory `rider_workouts`. */
async function generatedRig() {
  const store = createGeneratedStore();
  const table = memoryRiderWorkouts();
  const rig = await syncRig({}, (partition) =>
    createGeneratedQueueHooks({ store, sha256: testSha256, nowMs: () => Date.now() }, partition),
  );
  for (const op of ["insertWorkout", "hideWorkout", "deleteWorkout", "listWorkouts"] as const)
    rig.cloud.on(op, table.remote[op] as never);
  await store.openGeneratedWorkouts(rig.partition);
  const actions = createGeneratedActions({
    store,
    clock: rig.env.sources.clock,
    triggerRideSync: () => undefined,
    localStore: rig.env.deps,
  });
  expect(await actions.save(workout)).toBe(true);
  rig.rides = [
    localRide(1, { workoutVersionId: workout.id, contentHash: workout.content.contentHash }),
  ];
  return { rig, store, table };
}

describe("a ride of a generated workout", () => {
  it.each([
    ["its workout synced first", () => undefined],
    ["the workout sync's insert lost", (t: ReturnType<typeof memoryRiderWorkouts>) =>
      t.fail("insertWorkout")],
  ])("uploads after its workout row (%s)", async (_, fault) => {
    const { rig, table } = await generatedRig();
    fault(table);
    rig.queue.trigger("binding");
    await rig.time.settle();
    await rig.queue.whenIdle();

    const names = rig.cloud.calls.map(([op]) => op);
    expect(names.lastIndexOf("insertWorkout")).toBeLessThan(names.indexOf("insertRide"));
    expect(table.rows.get(workout.id)?.name).toBe(workout.name);
    expect(rig.cloud.rides.get(rideId(1))).toMatchObject({
      workout_version_id: null,
      rider_workout_id: workout.id,
    });
    expect(rig.queue.getSnapshot().entries.get(rideId(1))?.state).toBe("synced");
  });

  it("stays out of the cloud when another workout holds its id", async () => {
    const { rig, table } = await generatedRig();
    await table.remote.insertWorkout(riderWorkoutRow({ ...workout, name: "Someone else's" }, ACCOUNT));
    rig.queue.trigger("binding");
    await rig.time.settle();
    await rig.queue.whenIdle();

    expect(rig.cloud.count("insertRide")).toBe(0);
    expect(rig.queue.getSnapshot().entries.get(rideId(1))).toMatchObject({
      state: "quarantined",
      reason: "rejected",
    });
  });
});
