// @vitest-environment node
import { describe, expect, it } from "vitest";
import { workoutTickOf } from "@corvanta/domain";
import { validateFitFile } from "@corvanta/fit";
import {
  REQUEST_CONTROL_OPCODE,
  SET_INDOOR_BIKE_SIMULATION_OPCODE,
  SET_TARGET_POWER_OPCODE,
  START_RESUME_OPCODE,
  STOP_PAUSE_OPCODE,
} from "@corvanta/ftms";
import { confirmationTargetWatts } from "./confirmation";
import { rideWorld, scriptedCapabilities } from "./testing";
import type { Clearance } from "./types";

type World = Awaited<ReturnType<typeof rideWorld>>;

const targetWrites = (w: World) =>
  w.ble.writes.filter((x) => x.opcode === SET_TARGET_POWER_OPCODE).map((x) => x.bytes[1]! | (x.bytes[2]! << 8));

async function recordingOf(w: World) {
  const read = await w.world.partition.recording.read();
  return read.ok ? read.value : "unreadable";
}

async function journalSamples(w: World) {
  const recovery = await w.world.journal().recoverRecording();
  if (!recovery.ok || recovery.value === null) return null;
  return recovery.value;
}

describe("start", () => {
  const refusals: [string, (w: World) => Partial<Clearance> | null, boolean][] = [
    ["a clearance 10,001 ms old", (w) => ({ clearedAtWallMs: w.time.wallNow() - 10_001 }), false],
    ["a clearance from the future", (w) => ({ clearedAtWallMs: w.time.wallNow() + 1 }), false],
    ["another content hash", () => ({ contentHash: "0".repeat(64) }), false],
    ["another workout version", () => ({ workoutVersionId: "0194a000-0000-7000-8000-00000000b999" }), false],
    ["another first target", (w) => ({ firstTargetWatts: currentFirst(w) + 1 }), false],
    ["a changed link generation", () => ({}), true],
    ["no clearance", () => null, false],
  ];
  function currentFirst(w: World) {
    return w.clear().firstTargetWatts;
  }

  it.each(refusals)("refuses %s: failure preflight and no recording", async (_, patch, relink) => {
    const w = await rideWorld();
    const p = patch(w);
    if (p === null) w.setLink(null);
    else w.clear(p);
    if (relink) {
      const generation = w.ble.connectTrainer();
      w.setLink({ label: "Scripted trainer", connectionGeneration: generation });
    }
    if (p === null) {
      w.ble.connectTrainer();
    }
    await w.controller.start(w.content);
    await w.controller.settled();
    expect(w.engine()).toBeNull();
    expect(w.status()).toMatchObject({ failure: "preflight", busy: false, persistence: "idle" });
    expect(await recordingOf(w)).toBeNull();
    expect(w.memory.paths().some((path) => path.includes("/recordings/"))).toBe(false);
    expect(w.ble.opcodes()).not.toContain(START_RESUME_OPCODE);
    expect(w.ble.opcodes()).not.toContain(SET_TARGET_POWER_OPCODE);
  });

  it("starts from a clearance exactly 10,000 ms old and consumes it", async () => {
    const w = await rideWorld();
    w.clear({ clearedAtWallMs: w.time.wallNow() - 10_000 });
    await w.controller.start(w.content);
    expect(w.engine()?.phase).toBe("riding");
    expect(w.clearance()).toBeNull();
    expect(w.ble.opcodes().slice(0, 1)).toEqual([REQUEST_CONTROL_OPCODE]);
  });

  it("with a slow grant writes only Request Control, and a requestEnd meanwhile abandons cleanly", async () => {
    const w = await rideWorld();
    w.ble.script(REQUEST_CONTROL_OPCODE, { hold: true });
    w.clear();
    const started = w.controller.start(w.content);
    await w.time.advance(2000);
    expect(w.ble.opcodes()).toEqual([REQUEST_CONTROL_OPCODE]);
    expect(w.status().busy).toBe(true);
    await w.controller.dispatch({ kind: "requestEnd" });
    w.ble.releaseHeld();
    await started;
    await w.controller.settled();
    expect(w.engine()).toBeNull();
    expect(w.status()).toMatchObject({ failure: "preflight", busy: false });
    const written = w.ble.opcodes();
    expect(written).not.toContain(START_RESUME_OPCODE);
    expect(written).not.toContain(SET_TARGET_POWER_OPCODE);
    expect(await recordingOf(w)).toBeNull();
    expect(w.runtime.calls).toEqual(["active", "ended"]);
  });

  it("goes on riding when keep-awake is refused, showing failure runtime", async () => {
    const w = await rideWorld();
    w.runtime.rejectActive = true;
    await w.ride();
    await w.pedal(3);
    expect(w.engine()?.phase).toBe("riding");
    expect(w.status().failure).toBe("runtime");
  });
});

describe("a ride through the controller", () => {
  it("rides the plan to its end: one record per journal sample and a valid FIT file", async () => {
    const w = await rideWorld();
    await w.ride();
    await w.pedal(62);
    await w.controller.settled();
    expect(w.engine()?.phase).toBe("finalized");
    const status = w.status();
    expect(status).toMatchObject({ persistence: "finalized", failure: null, busy: false });
    const ride = await w.finalizer.findRide(status.rideId!);
    const file = await w.fitFiles.read(ride!);
    const fit = validateFitFile(file.kind === "intact" ? file.bytes : null);
    expect(fit.ok && fit.value.recordCount).toBe(w.samples.recorded);
    expect(w.samples.recorded).toBe(60);
    expect(w.runtime.calls).toEqual(["active", "ended"]);
    expect(w.controller.isActive()).toBe(false);
    expect(targetWrites(w).length).toBeGreaterThan(0);
  });

  it("ignores an adjustIntensity 200 ms after the last one and applies one 300 ms after", async () => {
    const w = await rideWorld();
    await w.ride();
    await w.pedal(2);
    await w.controller.dispatch({ kind: "adjustIntensity", deltaPercent: 5 });
    await w.time.advance(200);
    await w.controller.dispatch({ kind: "adjustIntensity", deltaPercent: 5 });
    expect(w.engine()?.intensityPercent).toBe(105);
    await w.time.advance(100);
    await w.controller.dispatch({ kind: "adjustIntensity", deltaPercent: 5 });
    expect(w.engine()?.intensityPercent).toBe(110);
  });

  it("changes nothing for malformed intents and seek ticks that were not previewed", async () => {
    const w = await rideWorld();
    await w.ride();
    await w.pedal(2);
    const before = w.engine();
    const junk: unknown[] = [
      null,
      "manualPause",
      { kind: "hack" },
      { kind: "adjustIntensity", deltaPercent: "5" },
      { kind: "adjustIntensity", deltaPercent: 5, extra: true },
      { kind: "seekTo", tick: 30 },
      { kind: "seekTo", tick: -1 },
      { kind: "previewSeek", tick: 1.5 },
      { kind: "endChoice", choice: "explode" },
      { kind: "confirmResume" },
      { kind: "start" },
    ];
    for (const intent of junk) await w.controller.dispatch(intent);
    expect(w.engine()).toStrictEqual(before);
    expect(w.cockpit.getSnapshot().seekPreview).toBeNull();
    await w.controller.dispatch({ kind: "previewSeek", tick: 20 });
    await w.controller.dispatch({ kind: "seekTo", tick: 21 });
    expect(workoutTickOf(w.engine()!)).toBeLessThan(20);
  });

  it("refuses a confirmation naming another target: target-changed and no engine event", async () => {
    const w = await rideWorld();
    await w.ride();
    await w.pedal(2);
    await w.controller.dispatch({ kind: "manualPause" });
    await w.controller.dispatch({ kind: "requestResume" });
    const paused = w.engine();
    await w.controller.dispatch({
      kind: "confirmResume",
      expectedTargetWatts: confirmationTargetWatts(paused!) + 1,
    });
    expect(w.engine()?.pendingConfirmation).toBe(paused?.pendingConfirmation);
    expect(w.engine()?.countdownEndsAtMs).toBeNull();
    expect(w.status().failure).toBe("target-changed");
  });

  const offsets = [0, 1, 100, 249, 250, 400, 500, 750, 999];

  it.each(offsets)(
    "lands a confirmed resume on the ramp %i ms into the second without a failure",
    async (offset) => {
      const w = await rideWorld();
      await w.ride();
      await w.pedal(27);
      await w.controller.dispatch({ kind: "manualPause" });
      await w.time.advance(offset);
      await w.controller.dispatch({ kind: "requestResume" });
      await w.controller.dispatch({
        kind: "confirmResume",
        expectedTargetWatts: confirmationTargetWatts(w.engine()!),
      });
      await w.pedal(5);
      expect(w.engine()?.phase).toBe("riding");
      expect(w.status().failure).toBeNull();
    },
  );

  it.each(offsets)(
    "lands a confirmed ERG re-entry on the ramp %i ms into the second without a failure",
    async (offset) => {
      const w = await rideWorld();
      await w.ride();
      await w.pedal(22);
      await w.controller.dispatch({ kind: "requestErgOff" });
      await w.pedal(2);
      await w.time.advance(offset);
      await w.controller.dispatch({ kind: "requestErgOn" });
      await w.time.advance(0);
      await w.controller.dispatch({
        kind: "confirmErgOn",
        expectedTargetWatts: confirmationTargetWatts(w.engine()!),
      });
      await w.time.advance(3500);
      await w.pedal(2);
      expect(w.engine()?.phase).toBe("riding");
      expect(w.status().failure).toBeNull();
    },
  );

  it("counts a negative power reading as a sample without power, so the trainer stays alive", async () => {
    const w = await rideWorld();
    await w.ride();
    await w.pedal(8, -20);
    expect(w.engine()?.phase).toBe("riding");
    expect(w.cockpit.getSnapshot().ring).toEqual([]);
    const recovery = await journalSamples(w);
    const samples = recovery!.entries.map((e) => e.effect).filter((e) => e.kind === "journalSample");
    expect(samples.length).toBeGreaterThan(5);
    expect(samples.every((e) => e.kind === "journalSample" && e.powerWatts === undefined)).toBe(true);
  });

  it.each([
    [0, "discarded"],
    [3, "finalized"],
  ] as const)("ends from the notification after %i active seconds: %s", async (seconds, persistence) => {
    const w = await rideWorld();
    await w.ride();
    if (seconds > 0) await w.pedal(seconds);
    w.controller.stopFromNotification();
    await w.controller.settled();
    expect(w.status().persistence).toBe(persistence);
    if (persistence === "finalized") {
      const ride = await w.finalizer.findRide(w.status().rideId!);
      expect(ride?.outcome).toBe("ended_early");
    }
  });
});

describe("trainer faults", () => {
  it("fails an unencodable 2,100 W target: failure trainer, reconnecting, and Stop", async () => {
    const w = await rideWorld();
    await w.ride({ ftpWatts: 3500 });
    await w.controller.settled();
    expect(w.status().failure).toBe("trainer");
    expect(w.engine()?.phase).toBe("reconnecting");
    expect(targetWrites(w)).toEqual([]);
    expect(w.ble.writes.at(-1)?.bytes).toEqual([STOP_PAUSE_OPCODE, 0x01]);
  });

  it("rounds a target to a coarse increment", async () => {
    const w = await rideWorld();
    w.ble.caps = scriptedCapabilities({ minimumWatts: 0, maximumWatts: 2000, minimumIncrementWatts: 10 });
    await w.ride({ ftpWatts: 241 });
    await w.controller.settled();
    // 60 % of 241 W is 145 W: halves go up to 150 W.
    expect(targetWrites(w)[0]).toBe(150);
    expect(w.status().failure).toBeNull();
  });

  it("after a lost link cancels old commands, re-acquires once with Pause, drops old telemetry and resumes", async () => {
    const w = await rideWorld();
    await w.ride();
    await w.pedal(3);
    w.ble.script(SET_TARGET_POWER_OPCODE, { hold: true });
    await w.time.advance(5000);
    w.ble.dropTrainer();
    await w.time.advance(0);
    expect(w.engine()?.phase).toBe("reconnecting");
    w.ble.releaseHeld();
    const before = w.ble.writes.length;
    const generation = w.ble.connectTrainer();
    w.setLink({ label: "Scripted trainer", connectionGeneration: generation });
    w.ble.emit({ type: "connection", role: "trainer", status: "connected", connectionGeneration: generation });
    await w.controller.settled();
    // the link event above came before the link was set: the second one re-acquires.
    const after = w.ble.writes.slice(before).map((x) => x.bytes);
    expect(after).toEqual([[REQUEST_CONTROL_OPCODE], [STOP_PAUSE_OPCODE, 0x02]]);
    expect(w.engine()).toMatchObject({ connectionGeneration: 2, controlGranted: true });
    const engineBefore = w.engine();
    w.ble.telemetry(300, 90, 1);
    expect(w.engine()).toBe(engineBefore);
    expect(w.cockpit.getSnapshot().ring).toEqual([]);
    await w.controller.dispatch({ kind: "requestResume" });
    await w.controller.dispatch({
      kind: "confirmResume",
      expectedTargetWatts: confirmationTargetWatts(w.engine()!),
    });
    await w.pedal(5);
    expect(w.engine()?.phase).toBe("riding");
    expect(w.ble.writes.slice(before).map((x) => x.opcode).indexOf(SET_TARGET_POWER_OPCODE)).toBeGreaterThan(1);
  });

  it("releases the trainer it owes when it links again after the ride", async () => {
    const w = await rideWorld();
    await w.ride();
    await w.pedal(2);
    w.ble.dropTrainer();
    await w.controller.dispatch({ kind: "requestEnd" });
    await w.controller.dispatch({ kind: "endChoice", choice: "save-ended-early" });
    await w.controller.settled();
    expect(w.status().persistence).toBe("finalized");
    const before = w.ble.writes.length;
    w.ble.connectTrainer();
    await w.controller.settled();
    expect(w.ble.writes.slice(before).map((x) => x.bytes)).toEqual([
      [REQUEST_CONTROL_OPCODE],
      [STOP_PAUSE_OPCODE, 0x01],
    ]);
    w.ble.connectTrainer();
    await w.controller.settled();
    expect(w.ble.writes.length).toBe(before + 2);
  });
});

describe("road mode", () => {
  async function erg() {
    const w = await rideWorld();
    w.ble.caps = scriptedCapabilities(undefined, true);
    await w.ride();
    await w.pedal(2);
    await w.controller.dispatch({ kind: "requestErgOff" });
    await w.controller.settled();
    return w;
  }

  it("refuses bad grades, another content and a second enable without writing", async () => {
    const w = await erg();
    const before = w.ble.writes.length;
    const hash = w.content.contentHash;
    const refused: [string, readonly number[]][] = [
      [hash, [1, 2]],
      [hash, [1, 2, 7]],
      [hash, [1, Number.NaN, 2]],
      ["0".repeat(64), [1, 2, 3]],
    ];
    for (const [h, grades] of refused) expect(w.controller.enableRoad(h, grades)).toBe(false);
    expect(w.ble.writes.length).toBe(before);
    expect(w.controller.roadGrade()).toBeNull();
  });

  it("sends Start then each segment's grade, and a flat road when ERG is requested back", async () => {
    const w = await erg();
    const before = w.ble.writes.length;
    expect(w.controller.enableRoad(w.content.contentHash, [1, 2.5, -3])).toBe(true);
    expect(w.controller.enableRoad(w.content.contentHash, [1, 2.5, -3])).toBe(false);
    await w.controller.settled();
    expect(w.controller.roadGrade()).toBe(1);
    await w.pedal(20);
    expect(w.controller.roadGrade()).toBe(2.5);
    await w.controller.dispatch({ kind: "requestErgOn" });
    await w.controller.settled();
    const sent = w.ble.writes.slice(before);
    expect(sent.map((x) => x.opcode)).toEqual([
      START_RESUME_OPCODE,
      SET_INDOOR_BIKE_SIMULATION_OPCODE,
      SET_INDOOR_BIKE_SIMULATION_OPCODE,
      SET_INDOOR_BIKE_SIMULATION_OPCODE,
    ]);
    expect(sent.map((x) => x.bytes[3]! | (x.bytes[4]! << 8)).slice(1)).toEqual([100, 250, 0]);
  });
});

describe("recording faults", () => {
  it("keeps a sealed ride whose results failed and finalizes it on retry", async () => {
    const w = await rideWorld();
    await w.ride();
    await w.pedal(3);
    await w.controller.dispatch({ kind: "requestEnd" });
    w.memory.failNext("writeBytes");
    await w.controller.dispatch({ kind: "endChoice", choice: "save-ended-early" });
    await w.controller.settled();
    expect(w.status()).toMatchObject({ persistence: "sealed", rideId: null, busy: false });
    await w.controller.retryResults();
    expect(w.status()).toMatchObject({ persistence: "finalized", busy: false });
    expect(await w.finalizer.findRide(w.status().rideId!)).not.toBeNull();
  });

  it("keeps failure recording after a stalled answer, lets only end intents through, and still saves the ride", async () => {
    const w = await rideWorld();
    await w.ride();
    await w.pedal(3);
    w.memory.failNext("append");
    await w.pedal(2);
    expect(w.status().failure).toBe("recording");
    const stalled = w.engine();
    await w.controller.dispatch({ kind: "requestResume" });
    await w.controller.dispatch({ kind: "adjustIntensity", deltaPercent: 5 });
    expect(w.engine()?.phase).toBe(stalled?.phase);
    expect(w.engine()?.intensityPercent).toBe(100);
    await w.controller.dispatch({ kind: "requestEnd" });
    expect(w.status().failure).toBe("recording");
    await w.controller.dispatch({ kind: "endChoice", choice: "save-ended-early" });
    await w.controller.settled();
    expect(w.status()).toMatchObject({ failure: "recording", persistence: "finalized" });
    const ride = await w.finalizer.findRide(w.status().rideId!);
    expect(ride?.outcome).toBe("ended_early");
  });

  it("leaves a recording that offers resume and save when torn down mid-ride", async () => {
    const w = await rideWorld();
    await w.ride();
    await w.pedal(12);
    await w.controller.teardown();
    expect(w.engine()?.phase).toBe("manual-pause");
    const recovery = await journalSamples(w);
    expect(recovery?.choices).toEqual(expect.arrayContaining(["resume", "save-ended-early"]));
    expect(recovery?.durableActiveSecond).toBeGreaterThanOrEqual(10);
    await w.controller.dispatch({ kind: "manualPause" });
    expect(w.controller.isActive()).toBe(true);
  });
});

