// @vitest-environment node
// Whole rides against corvanta-harness with its simulated trainer: the real Bluetooth session,
// journal, finalizer and FIT files over the host's store, on real time.
import { afterEach, expect, it } from "vitest";
import { describeWith, harness, startHostRig, type HostRig } from "@corvanta/test-support";
import { subscribeToFinalization } from "../cockpit/attach";
import { confirmationTargetWatts } from "./confirmation";
import { hostRide, threeStepContent, until } from "./testing";

const rigs: HostRig[] = [];
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

afterEach(async () => {
  await Promise.all(rigs.splice(0).map((rig) => rig.stop()));
});

async function rig(args: readonly string[] = []): Promise<HostRig> {
  const started = await startHostRig({ simulatedDevices: true, args });
  rigs.push(started);
  return started;
}

describeWith("rides on corvanta-harness", harness(), () => {
  const content = threeStepContent();

  it("rides a three-step plan with a pause, a confirmed resume, +5 % and a skip to a valid FIT file", async () => {
    const w = await hostRide(await rig());
    const finalized: string[] = [];
    subscribeToFinalization(w.store, (id) => finalized.push(id));
    await w.clear(content);
    await w.ride.start(content);
    expect(w.ride.engine()?.phase).toBe("riding");
    expect(w.keepAwake).toEqual(["on"]);
    await sleep(4000);
    await w.ride.dispatch({ kind: "manualPause" });
    await sleep(1500);
    await w.ride.dispatch({ kind: "requestResume" });
    await w.ride.dispatch({
      kind: "confirmResume",
      expectedTargetWatts: confirmationTargetWatts(w.ride.engine()!),
    });
    await until(() => w.ride.engine()?.phase === "riding", "the resumed ride");
    await w.ride.dispatch({ kind: "adjustIntensity", deltaPercent: 5 });
    expect(w.ride.engine()?.intensityPercent).toBe(105);
    await sleep(2000);
    await w.ride.dispatch({ kind: "skipInterval" });
    await until(() => w.ride.engine()?.phase === "finalized", "the plan's end", 80_000);
    await w.ride.settled();
    const status = w.store.getSnapshot().rideStatus;
    expect(status).toMatchObject({ persistence: "finalized", failure: null });
    expect(finalized).toEqual([status.rideId]);
    const { ride, fit } = await w.fitOf(status.rideId!);
    expect(fit.ok && fit.value.recordCount).toBe(w.samples.recorded);
    expect(w.samples.recorded).toBe(ride.activeSeconds);
    expect(w.keepAwake).toEqual(["on", "off"]);
    await w.session.teardown();
  }, 120_000);

  it("takes control back before any target when the trainer drops its link mid-ride", async () => {
    const w = await hostRide(await rig(["--drop-trainer-link-after-ms", "6000"]));
    await w.clear(content);
    await w.ride.start(content);
    expect(w.ride.engine()?.phase).toBe("riding");
    await until(() => w.ride.engine()?.phase === "reconnecting", "reconnecting");
    const dropped = w.events.length;
    await until(
      () => w.ride.engine()?.connectionGeneration === 2 && w.ride.engine()?.controlGranted === true,
      "generation 2 with control",
    );
    await w.ride.settled();
    const written = w.events
      .slice(dropped)
      .flatMap((e) => (e.type === "control-result" ? [e.outcome.requestOpcode] : []));
    // Request Control, then the Pause after leaving ERG on a flat road; no target yet.
    expect(written).toEqual([0x00, 0x11, 0x08]);
    await w.ride.dispatch({ kind: "requestResume" });
    await w.ride.dispatch({
      kind: "confirmResume",
      expectedTargetWatts: confirmationTargetWatts(w.ride.engine()!),
    });
    await until(() => w.ride.engine()?.phase === "riding", "the resumed ride");
    await sleep(2000);
    expect(w.ride.engine()).toMatchObject({ phase: "riding", connectionGeneration: 2 });
    w.ride.stopFromNotification();
    await w.ride.settled();
    const status = w.store.getSnapshot().rideStatus;
    expect(status.persistence).toBe("finalized");
    const { fit } = await w.fitOf(status.rideId!);
    expect(fit.ok).toBe(true);
    await w.session.teardown();
  }, 120_000);

  it("rides on with failure runtime when the host refuses to keep the computer awake", async () => {
    const w = await hostRide(await rig(["--refuse-keep-awake"]));
    await w.clear(content);
    await w.ride.start(content);
    await sleep(2500);
    expect(w.ride.engine()?.phase).toBe("riding");
    expect(w.store.getSnapshot().rideStatus.failure).toBe("runtime");
    w.ride.stopFromNotification();
    await w.ride.settled();
    expect(w.store.getSnapshot().rideStatus.persistence).toBe("finalized");
    await w.session.teardown();
  }, 60_000);

  it("after kill -9 mid-ride offers the recording and saves every durable second", async () => {
    const host = await rig();
    const w = await hostRide(host);
    await w.clear(content);
    await w.ride.start(content);
    await sleep(12_000);
    await host.kill();
    await host.restart();
    const again = await hostRide(host);
    expect(await again.finalizer.inspectPendingRecording()).toMatchObject({ kind: "interrupted" });
    const found = await again.session.interrupted();
    const recovery = found.ok ? found.value : null;
    expect(recovery?.choices).toEqual(["resume", "save-ended-early", "discard"]);
    const saved = await again.session.saveInterrupted(recovery!.recordingId);
    if (saved.kind !== "finalized") throw new Error(JSON.stringify(saved));
    const { ride, fit } = await again.fitOf(saved.rideId);
    expect(ride.outcome).toBe("ended_early");
    expect(fit.ok && fit.value.recordCount).toBeGreaterThanOrEqual(recovery!.durableActiveSecond + 1);
    await again.session.teardown();
  }, 120_000);
});
