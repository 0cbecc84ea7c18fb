import { describe, expect, it } from "vitest";
import { sha256Bytes } from "@corvanta/domain";
import { validateFitFile } from "@corvanta/fit";
import { SCENARIO_START_WALL_MS, SMOOTH_COMPLETED_SCENARIO, runScenario } from "@corvanta/sim";
import { MemoryStore } from "@corvanta/test-support";
import {
  assessmentContent,
  journalWorld,
  PARTITION_ID,
  RideDriver,
  steadyContent,
  START_WALL_MS,
  WORKOUT_VERSION_ID,
  FTP_RECORD_ID,
  worldFinalizer,
  type JournalWorld as World,
} from "../journal/testing";
import { partitionDirectory } from "../storage/layout";
import { readReview } from "./review";

async function sealedRide(seconds = 60, store = new MemoryStore()) {
  const world = await journalWorld(store);
  const journal = world.journal();
  const driver = new RideDriver(journal, steadyContent(seconds));
  const started = await journal.start(driver.startInput());
  if (!started.ok) throw new Error("start");
  await driver.begin();
  await driver.ride(seconds - 1);
  await driver.second();
  const sealed = await journal.seal("completed", driver.state, driver.wallMs);
  if (!sealed.ok) throw new Error(JSON.stringify(sealed.failure));
  return { world, id: started.value, driver };
}

/** An assessment ridden to its end: the last record call carried "ended"; the seal is not run yet. */
async function assessmentBeforeSeal() {
  const world = await journalWorld();
  const journal = world.journal();
  const driver = new RideDriver(journal, assessmentContent(), true);
  const started = await journal.start(driver.startInput());
  if (!started.ok) throw new Error("start");
  await driver.begin();
  await driver.ride(109);
  expect((await driver.second()).stalled).toBeNull();
  expect(driver.state.phase).toBe("finalized");
  const seal = () => journal.seal("completed", driver.state, driver.wallMs);
  return { world, id: started.value, seal };
}

async function storedRideOf(world: World, id: string) {
  const { finalizer } = finalizerOf(world);
  expect(await finalizer.finalizePendingRide(id)).toEqual({
    kind: "finalized",
    rideId: id,
    released: true,
  });
  const ride = await finalizer.findRide(id);
  if (ride === null) throw new Error("no ride");
  return { ...ride, finalizedAt: null };
}

function finalizerOf(world: World, rideActive = false) {
  const changes: string[] = [];
  const made = worldFinalizer(world, {
    rideActive: () => rideActive,
    onRidesChanged: (change) => changes.push(change),
  });
  return { ...made, changes };
}

async function expectConverged(world: World, id: string) {
  const rides = await world.partition.rides.list();
  expect(rides.ok && rides.value.map((r) => r.rideId)).toEqual([id]);
  const ride = rides.ok ? rides.value[0]! : null;
  const { fitFiles } = finalizerOf(world);
  expect(await fitFiles.status(ride!)).toBe("intact");
  expect(await world.partition.recording.read()).toEqual({ ok: true, value: null });
  expect(
    world.store.paths().filter((p) => p.includes("/recordings/") || p.includes(".tmp-")),
  ).toEqual([]);
  expect((await readReview(world.partition, id)).summary).not.toBeNull();
  return ride!;
}

describe("finalizePendingRide", () => {
  it("stores one ride with an intact FIT file, a review and a released journal; twice gives the same ride", async () => {
    const { world, id } = await sealedRide();
    const { finalizer, changes } = finalizerOf(world);
    expect(await finalizer.finalizePendingRide(id)).toEqual({
      kind: "finalized",
      rideId: id,
      released: true,
    });
    const ride = await expectConverged(world, id);
    expect(ride).toMatchObject({
      outcome: "completed",
      activeSeconds: 60,
      plannedSeconds: 60,
      workoutVersionId: WORKOUT_VERSION_ID,
      ftpRecordId: FTP_RECORD_ID,
      startedAt: new Date(START_WALL_MS).toISOString(),
    });
    expect(changes).toEqual(["finalized"]);
    expect(await finalizer.finalizePendingRide(id)).toEqual({
      kind: "finalized",
      rideId: id,
      released: true,
    });
    expect(await expectConverged(world, id)).toEqual(ride);
  });

  it("converges after a crash at any store call", async () => {
    const dry = await sealedRide();
    const before = dry.world.store.calls.length;
    await finalizerOf(dry.world).finalizer.finalizePendingRide(dry.id);
    const total = dry.world.store.calls.length - before;
    expect(total).toBeGreaterThan(10);
    for (let n = 0; n < total; n += 1) {
      const { world, id } = await sealedRide();
      world.store.haltAfterCalls(n);
      const interrupted = await finalizerOf(world).finalizer.finalizePendingRide(id);
      expect(interrupted.kind).not.toBe("none");
      world.store.resume();
      const outcome = await finalizerOf(world).finalizer.finalizePendingRide(id);
      expect(outcome, `crash after ${n} calls`).toEqual({
        kind: "finalized",
        rideId: id,
        released: true,
      });
      await expectConverged(world, id);
    }
  });

  it("gives an assessment the ride of a clean seal wherever its seal was interrupted", async () => {
    const clean = await assessmentBeforeSeal();
    const before = clean.world.store.calls.length;
    expect((await clean.seal()).ok).toBe(true);
    const sealCalls = clean.world.store.calls.length - before;
    const reference = await storedRideOf(clean.world, clean.id);
    expect(reference).toMatchObject({
      outcome: "completed",
      activeSeconds: 110,
      ftpSuggestion: { watts: 131, ruleVersion: 1 },
    });
    for (let n = 0; n < sealCalls; n += 1) {
      const run = await assessmentBeforeSeal();
      run.world.store.haltAfterCalls(n);
      expect((await run.seal()).ok, `seal halted after ${n} calls`).toBe(false);
      run.world.store.resume();
      expect(await storedRideOf(run.world, run.id), `seal halted after ${n} calls`).toEqual(
        reference,
      );
    }
  });

  it("stores the surviving samples of a sealed journal cut inside its last three lines", async () => {
    const journalPath = (id: string) =>
      `${partitionDirectory(PARTITION_ID)}/recordings/${id}/journal.ndjson`;
    const sealed = await sealedRide();
    const full = await sealed.world.deps.fileSystem.readText(journalPath(sealed.id));
    const lines = full.split("\n").slice(0, -1);
    expect(lines.at(-1)).toContain('"ended"');
    const from = full.length - lines.slice(-3).join("\n").length - 1;
    for (let cut = from; cut < full.length; cut += 1) {
      const world = await journalWorld(sealed.world.store.copy());
      const id = sealed.id;
      await world.deps.fileSystem.writeText(journalPath(id), full.slice(0, cut));
      const kept = full
        .slice(0, cut)
        .split("\n")
        .slice(0, -1)
        .filter((line) => line.includes('"journalSample"')).length;
      const { finalizer } = finalizerOf(world);
      expect(await finalizer.finalizePendingRide(id), `cut at ${cut}`).toEqual({
        kind: "finalized",
        rideId: id,
        released: true,
      });
      const ride = await expectConverged(world, id);
      expect(ride, `cut at ${cut}`).toMatchObject({ outcome: "ended_early", activeSeconds: kept });
    }
    // Hundreds of whole finalizations: a loaded machine needs more than the default bound.
  }, 120_000);

  it("answers none for other ids and not-sealed for a running ride", async () => {
    const world = await journalWorld();
    const journal = world.journal();
    const driver = new RideDriver(journal);
    const started = await journal.start(driver.startInput());
    if (!started.ok) throw new Error("start");
    await driver.begin();
    await driver.ride(3);
    const { finalizer, changes } = finalizerOf(world);
    expect(await finalizer.finalizePendingRide("not-a-ride")).toEqual({ kind: "none" });
    expect(await finalizer.finalizePendingRide("0194a000-0000-7000-8000-00000000dddd")).toEqual({
      kind: "none",
    });
    expect(await finalizer.finalizePendingRide(started.value)).toEqual({ kind: "not-sealed" });
    expect(await finalizer.inspectPendingRecording()).toEqual({
      kind: "interrupted",
      recordingId: started.value,
    });
    expect(changes).toEqual([]);
  });

  it("stores a ride whose sensor reported a cadence beyond what FIT can hold", async () => {
    const world = await journalWorld();
    const journal = world.journal();
    const driver = new RideDriver(journal, steadyContent(60));
    const started = await journal.start(driver.startInput());
    if (!started.ok) throw new Error("start");
    await driver.begin();
    await driver.ride(30);
    driver.apply({
      kind: "trainerSample",
      monotonicMs: driver.t + 500,
      receiptMonotonicMs: driver.t + 500,
      connectionGeneration: 1,
      powerWatts: 175,
      cadenceRpm: 300,
    });
    driver.t += 1000;
    await journal.record(driver.apply({ kind: "advanceTo", monotonicMs: driver.t }), driver.wallMs);
    await driver.ride(28);
    await driver.second();
    expect((await journal.seal("completed", driver.state, driver.wallMs)).ok).toBe(true);
    const { finalizer, fitFiles } = finalizerOf(world);
    expect(await finalizer.finalizePendingRide(started.value)).toMatchObject({
      kind: "finalized",
      released: true,
    });
    const ride = await expectConverged(world, started.value);
    const stored = await fitFiles.read(ride);
    expect(stored.kind === "intact" && validateFitFile(stored.bytes)).toMatchObject({
      ok: true,
      value: { recordCount: 60 },
    });
  });

  it("keeps an altered stored file aside under a conflict name", async () => {
    const { world, id } = await sealedRide();
    const fitPath = `${partitionDirectory(PARTITION_ID)}/rides/${id}.fit`;
    await world.deps.fileSystem.ensureDirectory(`${partitionDirectory(PARTITION_ID)}/rides`);
    await world.deps.fileSystem.writeBytes(fitPath, new Uint8Array([1, 2, 3]));
    const { finalizer } = finalizerOf(world);
    expect((await finalizer.finalizePendingRide(id)).kind).toBe("finalized");
    expect(world.store.paths().filter((p) => p.includes(`${id}.fit.conflict-`))).toHaveLength(1);
    await expectConverged(world, id);
  });
});

describe("the wall clock at start", () => {
  it.each<[string, number, boolean]>([
    ["1970", Date.UTC(1970, 0, 1), false],
    ["a second before the FIT epoch", Date.UTC(1989, 11, 30, 23, 59, 59), false],
    ["1990-01-01", Date.UTC(1990, 0, 1), true],
    ["2000-01-01", Date.UTC(2000, 0, 1), true],
  ])("%s: the ride starts and is stored only when FIT can date it", async (_, startMs, rides) => {
    const world = await journalWorld();
    const journal = world.journal();
    const driver = new RideDriver(journal, steadyContent(60), false, startMs);
    const started = await journal.start(driver.startInput());
    if (!rides) {
      expect(started).toEqual({
        ok: false,
        failure: { kind: "invalid-argument", field: "startedAtWallMs" },
      });
      expect(await world.partition.recording.read()).toEqual({ ok: true, value: null });
      expect(world.store.paths().filter((p) => p.includes("/recordings/"))).toEqual([]);
      return;
    }
    if (!started.ok) throw new Error(JSON.stringify(started.failure));
    await driver.begin();
    await driver.ride(59);
    await driver.second();
    expect((await journal.seal("completed", driver.state, driver.wallMs)).ok).toBe(true);
    expect(await finalizerOf(world).finalizer.finalizePendingRide(started.value)).toMatchObject({
      kind: "finalized",
      released: true,
    });
    const ride = await expectConverged(world, started.value);
    expect(ride.startedAt).toBe(new Date(startMs).toISOString());
  });
});

describe("inspectPendingRecording", () => {
  it("answers active, sealed and then none once finalized", async () => {
    const { world, id } = await sealedRide();
    expect(await finalizerOf(world, true).finalizer.inspectPendingRecording()).toEqual({
      kind: "active",
    });
    const { finalizer } = finalizerOf(world);
    expect(await finalizer.inspectPendingRecording()).toEqual({ kind: "sealed", recordingId: id });
    expect((await finalizer.finalizePendingRide(id)).kind).toBe("finalized");
    expect(await finalizer.inspectPendingRecording()).toEqual({ kind: "none" });
  });

  it("finalizes a ride saved as ended early after a crash", async () => {
    const world = await journalWorld();
    const driver = new RideDriver(world.journal(), steadyContent(120));
    const started = await driver.journal.start(driver.startInput());
    if (!started.ok) throw new Error("start");
    await driver.begin();
    await driver.ride(30);
    const journal = world.journal();
    const recovered = await journal.recoverRecording();
    if (!recovered.ok || recovered.value === null) throw new Error("recovery");
    expect((await journal.seal("ended_early", recovered.value.snapshot, driver.wallMs)).ok).toBe(
      true,
    );
    const { finalizer } = finalizerOf(world);
    expect(await finalizer.finalizePendingRide(started.value)).toMatchObject({
      kind: "finalized",
      released: true,
    });
    const ride = await expectConverged(world, started.value);
    expect(ride).toMatchObject({ outcome: "ended_early", activeSeconds: 30, plannedSeconds: 120 });
  });
});

describe("deleting and listing", () => {
  it("hides a ride whose clean-up failed and retries it on the next listing", async () => {
    const { world, id } = await sealedRide();
    const { finalizer, changes } = finalizerOf(world);
    await finalizer.finalizePendingRide(id);
    world.store.inject((request) => request.op === "remove" && request.path.endsWith(`${id}.fit`));
    expect(await finalizer.deleteRide(id)).toBe("cleanup-pending");
    expect(await finalizer.findRide(id)).toBeNull();
    const listed = await finalizer.listRides();
    expect(listed).toEqual({ ok: true, value: { rides: [], cleanupPending: false } });
    expect(world.store.paths().some((p) => p.includes(`${id}.fit`))).toBe(false);
    expect(changes).toEqual(["finalized", "deleted"]);
    const pending = await world.partition.pendingDeletions.list();
    expect(pending.ok && pending.value).toEqual([
      { rideId: id, riderId: PARTITION_ID, state: "pending" },
    ]);
  });

  it("refuses to discard while a ride runs", async () => {
    const { world, id } = await sealedRide();
    expect(await finalizerOf(world, true).finalizer.discardPendingRecording(id)).toBe(false);
    expect(await finalizerOf(world).finalizer.discardPendingRecording(null)).toBe(false);
    expect(await finalizerOf(world).finalizer.discardPendingRecording(id)).toBe(true);
    expect(await world.partition.recording.read()).toEqual({ ok: true, value: null });
  });
});

describe("scenario harness and finalizer", () => {
  it("write the same FIT bytes for the same ride", async () => {
    const run = runScenario(SMOOTH_COMPLETED_SCENARIO, 11);
    if (!run.ok) throw new Error("run");
    const world = await journalWorld();
    const journal = world.journal();
    const driver = new RideDriver(journal, SMOOTH_COMPLETED_SCENARIO.workout);
    const started = await journal.start({
      ...driver.startInput(),
      startedAtWallMs: SCENARIO_START_WALL_MS,
      initialState: { ...driver.state, startedAtWallMs: SCENARIO_START_WALL_MS },
    });
    if (!started.ok) throw new Error("start");
    const log = run.value.effectLog;
    for (let i = 0; i < log.length;) {
      const t = log[i]!.monotonicMs;
      const group = [];
      while (i < log.length && log[i]!.monotonicMs === t) group.push(log[i++]!.effect);
      const effects = group.filter((e) => e.kind !== "suggestFtp") as never[];
      const ack = await journal.record(effects, SCENARIO_START_WALL_MS + t);
      expect(ack.stalled).toBeNull();
    }
    const header = await world.partition.documents.read(
      "recording-header",
      (p) => ({ ok: true, value: p }) as never,
    );
    expect(header.ok).toBe(true);
    const { finalizer, fitFiles } = finalizerOf(world);
    expect(await finalizer.finalizePendingRide(started.value)).toMatchObject({ kind: "finalized" });
    const ride = await finalizer.findRide(started.value);
    const read = await fitFiles.read(ride!);
    expect(read.kind).toBe("intact");
    if (read.kind !== "intact") return;
    expect(sha256Bytes(read.bytes)).toBe(run.value.fit!.sha256);
    expect(validateFitFile(read.bytes).ok).toBe(true);
  });
});
