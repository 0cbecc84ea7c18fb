// @vitest-environment node
// The recording row over the real journal and finalizer on a memory store.
import { describe, expect, it } from "vitest";
import {
  journalWorld,
  RideDriver,
  steadyContent,
  worldFinalizer,
  type JournalWorld as World,
} from "../journal/testing";
import { mounted, preflightWorld } from "./testing";

const finalizerOf = (world: World, rideActive = false) =>
  worldFinalizer(world, { rideActive: () => rideActive }).finalizer;

/** A recording started and ridden for `seconds`, then sealed or left as a crash leaves it. */
async function seeded(seconds: number, sealed: boolean) {
  const world = await journalWorld();
  const driver = new RideDriver(world.journal(), steadyContent(120));
  const started = await driver.journal.start(driver.startInput());
  if (!started.ok) throw new Error("start");
  await driver.begin();
  await driver.ride(seconds);
  if (sealed) {
    const done = await driver.journal.seal("ended_early", driver.state, driver.wallMs);
    if (!done.ok) throw new Error("seal");
  }
  return { world, id: started.value, driver };
}

/** A preflight whose host offers what the journal's recovery offers, and saves as the ride control does. */
async function preflightOver(world: World, rideActive = false) {
  const finalizer = finalizerOf(world, rideActive);
  const preflight = preflightWorld({ finalizer });
  const recovery = await world.journal().recoverRecording();
  const recovered = recovery.ok ? recovery.value : null;
  preflight.host.session.interruptedRecording =
    recovered === null ? null : { recordingId: recovered.recordingId, choices: recovered.choices };
  preflight.host.session.saveInterruptedWith = async (id) => {
    const journal = world.journal();
    const again = await journal.recoverRecording();
    if (!again.ok || again.value === null) return { kind: "failed", reason: "store" };
    const sealed = await journal.seal(
      "ended_early",
      again.value.snapshot,
      Date.UTC(2026, 11, 27, 11),
    );
    if (!sealed.ok) return { kind: "failed", reason: "store" };
    return finalizerOf(world).finalizePendingRide(id);
  };
  await mounted(preflight);
  return preflight;
}

const row = (preflight: Awaited<ReturnType<typeof preflightOver>>) => {
  const check = preflight.controller.store.getCheck("recording");
  return `${check.status}:${check.reason}:${check.recovery ?? "-"}`;
};

describe("recording row over the real finalizer", () => {
  it("a sealed recording is finalized from the preflight and opens its results", async () => {
    const { world, id } = await seeded(20, true);
    const preflight = await preflightOver(world);
    expect(row(preflight)).toBe("blocked:recording-sealed:finalize-recording");
    expect(preflight.controller.store.getSnapshot().pendingRecordingId).toBe(id);
    await preflight.controller.recover("finalize-recording", "recording");
    expect(preflight.navigations).toEqual([{ kind: "results", rideId: id, from: "preflight" }]);
    expect(row(preflight)).toBe("ok:ready:-");
  });

  it("a sealed recording whose FIT file cannot be written stays, offering another try", async () => {
    const { world } = await seeded(20, true);
    const preflight = await preflightOver(world);
    world.store.inject((request) => request.op === "writeBytes", { times: 10 });
    await preflight.controller.recover("finalize-recording", "recording");
    expect(preflight.controller.store.getSnapshot().finalizeFailure).toBe("io");
    expect(row(preflight)).toBe("blocked:recording-finalize-failed:finalize-recording");
    expect(preflight.navigations).toEqual([]);
  });

  it("an interrupted recording with ridden seconds is saved as ended early and finalized", async () => {
    const { world, id } = await seeded(30, false);
    const preflight = await preflightOver(world);
    expect(preflight.host.session.interruptedRecording?.choices).toContain("save-ended-early");
    expect(row(preflight)).toBe("blocked:recording-present:finalize-recording");
    await preflight.controller.recover("finalize-recording", "recording");
    expect(preflight.navigations).toEqual([{ kind: "results", rideId: id, from: "preflight" }]);
    expect(row(preflight)).toBe("ok:ready:-");
  });

  it("an interrupted recording without a ridden second can only be discarded", async () => {
    const { world } = await seeded(0, false);
    const preflight = await preflightOver(world);
    expect(preflight.host.session.interruptedRecording?.choices).toEqual(["resume", "discard"]);
    expect(row(preflight)).toBe("blocked:recording-present:discard-recording");
    await preflight.controller.recover("discard-recording", "recording");
    expect(row(preflight)).toBe("ok:ready:-");
  });

  it("a recording of the running ride is in progress and belongs to nobody here", async () => {
    const { world } = await seeded(5, false);
    const preflight = await preflightOver(world, true);
    expect(row(preflight)).toBe("blocked:recording-in-progress:-");
  });
});
