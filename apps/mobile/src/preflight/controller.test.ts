// @vitest-environment node
import { describe, expect, it } from "vitest";
import { contentFromRows } from "@corvanta/domain";
import { en } from "../strings/en";
import { evaluate } from "./checks";
import { testTrainerControl } from "./refresh";
import {
  detached,
  mounted,
  PREFLIGHT_FTP,
  PREFLIGHT_VERSION_ID,
  preflightWorld,
  tickFor,
  withTrainer,
  type PreflightWorld,
} from "./testing";
import { preflightViewModel } from "./viewModel";

const statuses = (world: PreflightWorld) =>
  Object.fromEntries(Object.values(world.controller.store.getSnapshot().checks).map((c) => [c.id, `${c.status}:${c.reason}`]));

async function countdownToEnd(world: PreflightWorld) {
  await world.controller.confirmTarget();
  await tickFor(world, 3100);
}

describe("preflight with a trainer", () => {
  it("passes every check, tests control with Request Control, flat road and Stop, and hands over a clearance", async () => {
    const world = preflightWorld();
    await withTrainer(world);
    expect(statuses(world)).toEqual({
      content: "ok:ready",
      ftp: "ok:ready",
      storage: "ok:ready",
      recording: "ok:ready",
      "ble-permission": "ok:not-applicable",
      adapter: "ok:powered-on",
      trainer: "ok:ready",
      control: "ok:ready",
      "heart-rate": "optional-skipped:hr-skipped",
      notification: "ok:ready",
      safety: "info:safety",
    });
    expect(world.ble.sim.writes("sim-trainer")).toEqual([[0x00], [0x11, 0, 0, 0, 0, 0x28, 0x33], [0x08, 0x01]]);
    expect(world.host.session.getTrainerLink()).toEqual({ label: "Sim Trainer", connectionGeneration: 1 });
    const snapshot = world.controller.store.getSnapshot();
    expect(snapshot.firstTargetWatts).toBe(175);
    expect(preflightViewModel(snapshot, en).showTarget).toBe(true);

    await world.controller.confirmTarget();
    const confirmedAt = world.time.wallNow();
    expect(world.announced).toEqual([3]);
    await tickFor(world, 3100);
    expect(world.announced).toEqual([3, 2, 1, 0]);
    expect(world.haptics).toEqual([3, 2, 1, 0]);
    const clearance = world.host.session.getClearance();
    expect(clearance).toMatchObject({
      workoutVersionId: PREFLIGHT_VERSION_ID,
      ftpRecordId: PREFLIGHT_FTP.recordId,
      ftpWatts: 250,
      assessment: false,
      firstTargetWatts: 175,
      heartRateConnected: false,
      notification: "active",
      trainer: { label: "Sim Trainer", connectionGeneration: 1 },
    });
    expect(clearance!.trainer!.capabilities.powerRange).toEqual({ minimumWatts: 0, maximumWatts: 2000, minimumIncrementWatts: 1 });
    expect(clearance!.clearedAtWallMs - confirmedAt).toBe(3000);
    expect(world.navigations).toEqual([{ kind: "ride", versionId: PREFLIGHT_VERSION_ID }]);
    expect(world.controller.store.getSnapshot().handedOver).toBe(true);
  });

  it("cancelling at 2 returns to unconfirmed and announces nothing more", async () => {
    const world = preflightWorld();
    await withTrainer(world);
    await world.controller.confirmTarget();
    await tickFor(world, 1000);
    expect(world.announced).toEqual([3, 2]);
    world.controller.cancel();
    await tickFor(world, 3000);
    const snapshot = world.controller.store.getSnapshot();
    expect(snapshot).toMatchObject({ confirmed: false, handedOver: false, countdown: { phase: "cancelled" } });
    expect(world.announced).toEqual([3, 2]);
    expect(world.host.session.getClearance()).toBeNull();
    expect(preflightViewModel(snapshot, en).showTarget).toBe(true);
  });

  it("a reconnect during the countdown cancels it and tests control again on generation 2", async () => {
    const world = preflightWorld();
    await withTrainer(world);
    await world.controller.confirmTarget();
    await tickFor(world, 500);
    world.ble.sim.dropLink("sim-trainer");
    await tickFor(world, 500);
    expect(world.controller.store.getSnapshot()).toMatchObject({ confirmed: false, countdown: { phase: "cancelled" } });
    expect(world.controller.store.getCheck("control")).toMatchObject({ status: "pending", reason: "control-waiting" });
    await tickFor(world, 1500);
    expect(world.controller.store.getSnapshot().connectionGeneration).toBe(2);
    expect(world.controller.store.getCheck("control").status).toBe("ok");
    expect(world.ble.sim.writes("sim-trainer").filter((w) => w[0] === 0x00)).toHaveLength(2);
    expect(world.host.session.getTrainerLink()).toEqual({ label: "Sim Trainer", connectionGeneration: 2 });
    expect(world.announced).toEqual([3]);
  });

  it("a remount within 10000 ms of the hand-over shows the ride action; a later one drops the clearance", async () => {
    const world = preflightWorld();
    await withTrainer(world);
    await countdownToEnd(world);
    await detached(world);
    await world.time.advance(8000);
    const again = world.make();
    await mounted(world, again);
    const view = preflightViewModel(again.store.getSnapshot(), en);
    expect(view.showRideAction).toBe(true);
    expect(view.showTarget).toBe(false);
    again.goToRide();
    expect(world.navigations.at(-1)).toEqual({ kind: "ride", versionId: PREFLIGHT_VERSION_ID });
    await detached(world, again);

    await world.time.advance(100);
    const late = world.make();
    await mounted(world, late);
    expect(late.store.getSnapshot().handedOver).toBe(false);
    expect(world.host.session.getClearance()).toBeNull();
    await detached(world, late);
    expect(world.host.attached()).toBe(0);
  });

  it("a pending notification permission keeps the target from being confirmed", async () => {
    const world = preflightWorld({ notification: "idle" });
    await withTrainer(world);
    const { checks } = world.controller.store.getSnapshot();
    expect(evaluate(checks)).toMatchObject({ blockers: [], canConfirmTarget: false });
    await world.controller.confirmTarget();
    expect(world.announced).toEqual([]);
  });

  it("a changed FTP cancels the countdown at the next refresh", async () => {
    const world = preflightWorld();
    await withTrainer(world);
    await world.controller.confirmTarget();
    world.state.ftp = { ftpWatts: 260, recordId: "0194a000-0000-7000-8000-00000000c002" };
    await world.controller.refresh();
    expect(world.controller.store.getSnapshot()).toMatchObject({ confirmed: false, firstTargetWatts: 182 });
  });
});

describe("preflight without a trainer", () => {
  it("rides without a trainer: Bluetooth does not block, the control row hides and the clearance has no trainer", async () => {
    const world = preflightWorld({ adapter: "powered-off" });
    await mounted(world);
    expect(world.controller.store.getCheck("adapter")).toMatchObject({ status: "blocked", reason: "powered-off" });
    expect(preflightViewModel(world.controller.store.getSnapshot(), en).canRideWithoutTrainer).toBe(true);
    await world.controller.recover("ride-without-trainer", "trainer");
    const snapshot = world.controller.store.getSnapshot();
    expect(snapshot.checks.trainer).toMatchObject({ status: "optional-skipped", reason: "trainer-skipped" });
    const view = preflightViewModel(snapshot, en);
    expect(view.rows.map((row) => row.id)).not.toContain("control");
    expect(view.rows.find((row) => row.id === "adapter")).toMatchObject({ shownStatus: "info", detail: en.preflight.sensorsOptional });
    expect(view.firstTarget).toBe("No trainer · first target: 175 W as a guide");
    expect(view.evaluation.canConfirmTarget).toBe(true);
    await countdownToEnd(world);
    expect(world.host.session.getClearance()).toMatchObject({ trainer: null, firstTargetWatts: 175 });
  });

  it("refuses to ride an FTP assessment without a trainer", async () => {
    const assessment = contentFromRows(PREFLIGHT_VERSION_ID, [[600, 60], [600, 105]], {
      protocolVersion: 1,
      scoredIntervalStartTick: 600,
      scoredIntervalEndTick: 1200,
      rule: "ramp_75_best_rolling_60s",
    });
    const world = preflightWorld({ adapter: "powered-off", content: assessment });
    await mounted(world);
    expect(preflightViewModel(world.controller.store.getSnapshot(), en).canRideWithoutTrainer).toBe(false);
    await world.controller.recover("ride-without-trainer", "trainer");
    expect(world.controller.store.getSnapshot().trainerless).toBe(false);
    expect(world.controller.store.getCheck("trainer").status).toBe("blocked");
  });
});

describe("static checks", () => {
  it.each<[string, Parameters<typeof preflightWorld>[0], Record<string, string>, number | null]>([
    ["content whose hash does not verify", { content: "corrupt" }, { content: "blocked:content-corrupt" }, null],
    ["no workout version", { content: null }, { content: "blocked:content-unavailable" }, null],
    ["no FTP", { ftp: null }, { ftp: "blocked:no-ftp" }, null],
    ["33554431 free bytes", { availableBytes: 33554431 }, { storage: "blocked:low-storage" }, 175],
    ["33554432 free bytes", { availableBytes: 33554432 }, { storage: "ok:ready" }, 175],
    ["unknown free space", { availableBytes: null }, { storage: "blocked:probe-failed" }, 175],
  ])("%s", async (_name, options, expected, firstTarget) => {
    const world = preflightWorld(options);
    await mounted(world);
    expect(statuses(world)).toMatchObject(expected);
    expect(world.controller.store.getSnapshot().firstTargetWatts).toBe(firstTarget);
  });
});

describe("stale results", () => {
  it("drops a static refresh that finishes after the preflight was detached", async () => {
    const world = preflightWorld();
    let open: () => void = () => undefined;
    world.state.bytesGate = new Promise<void>((resolve) => (open = resolve));
    const mounting = world.controller.mount();
    await world.time.advance(0);
    await world.controller.detach();
    open();
    await mounting;
    await world.time.settle();
    expect(world.controller.store.getCheck("storage")).toMatchObject({ status: "pending", reason: "checking" });
    expect(world.host.attached()).toBe(0);
  });

  it("drops an older refresh that finishes after a newer one", async () => {
    const world = preflightWorld();
    await mounted(world);
    let open: () => void = () => undefined;
    world.state.bytesGate = new Promise<void>((resolve) => (open = resolve));
    world.state.availableBytes = 1;
    const older = world.controller.refresh();
    world.state.bytesGate = null;
    world.state.availableBytes = 2 ** 30;
    await world.controller.refresh();
    open();
    await older;
    expect(world.controller.store.getSnapshot().availableBytes).toBe(2 ** 30);
    expect(world.controller.store.getCheck("storage").status).toBe("ok");
  });

  it("drops a control test result once the trainer's generation changed", async () => {
    const world = preflightWorld({ devices: [{ identifier: "sim-trainer", role: "trainer", name: "Slow", indicationDelayMs: 2000 }] });
    await mounted(world);
    await world.controller.scan("trainer");
    await world.time.advance(200);
    const candidate = world.controller.store.getSnapshot().trainerCandidates[0]!;
    const seen: string[] = [];
    world.controller.store.subscribe(() => {
      const reason = world.controller.store.getCheck("control").reason;
      if (seen.at(-1) !== reason) seen.push(reason);
    });
    void world.controller.connect(candidate, "trainer");
    await world.time.advance(100);
    expect(world.controller.store.getCheck("control").reason).toBe("control-testing");
    world.ble.sim.dropLink("sim-trainer");
    await world.time.advance(1500);
    expect(world.controller.store.getSnapshot().connectionGeneration).toBe(2);
    await world.time.advance(8000);
    expect(world.controller.store.getCheck("control").status).toBe("ok");
    // The first test failed with the lost link; its result never reached the row.
    expect(seen).not.toContain("control-failed");
    expect(seen.at(-1)).toBe("ready");
    expect(world.ble.sim.writes("sim-trainer").filter((w) => w[0] === 0x00).length).toBeGreaterThanOrEqual(2);
  });
});

describe("recoveries", () => {
  it("navigates for the library and settings rows", async () => {
    const world = preflightWorld({ content: null, ftp: null });
    await mounted(world);
    await world.controller.recover("back-to-library", "content");
    await world.controller.recover("open-settings", "ftp");
    await world.controller.recover("open-settings", "storage");
    await world.controller.recover("open-settings", "safety");
    expect(world.navigations).toEqual([
      { kind: "library" },
      { kind: "settings", section: "ftp" },
      { kind: "settings", section: "local-data" },
      { kind: "settings", section: "safety" },
    ]);
  });

  it("choose-another forgets the trainer and its choice and scans again; skip-hr drops the strap", async () => {
    const world = preflightWorld();
    await withTrainer(world);
    expect(await world.ble.session.loadRememberedTrainer("local")).not.toBeNull();
    const strap = await world.ble.find("heart-rate");
    await world.controller.connect(strap, "heart-rate");
    await world.time.advance(100);
    expect(world.controller.store.getCheck("heart-rate")).toMatchObject({ status: "optional-ok", recovery: "skip-hr" });
    await world.controller.recover("skip-hr", "heart-rate");
    expect(world.controller.store.getCheck("heart-rate")).toMatchObject({ status: "optional-skipped", reason: "hr-skipped" });

    await world.controller.recover("choose-another", "trainer");
    await world.time.advance(200);
    const snapshot = world.controller.store.getSnapshot();
    expect(snapshot).toMatchObject({ remembered: null, trainerLabel: null, connectionGeneration: null, scanning: "trainer" });
    expect(snapshot.checks.trainer).toMatchObject({ status: "blocked", reason: "trainer-missing", recovery: "scan" });
    expect(await world.ble.session.loadRememberedTrainer("local")).toBeNull();
    expect(world.host.session.getTrainerLink()).toBeNull();
  });

  it("connects the remembered trainer, and scans only while nothing else runs", async () => {
    const world = preflightWorld();
    await withTrainer(world);
    await world.ble.session.disconnectTrainer();
    await world.time.advance(0);
    expect(world.controller.store.getCheck("trainer")).toMatchObject({ reason: "trainer-missing", recovery: "connect" });
    const connecting = world.controller.recover("connect", "trainer");
    const scansBefore = world.ble.sim.requests.filter((r) => r.op === "scan").length;
    await world.controller.scan("trainer");
    expect(world.ble.sim.requests.filter((r) => r.op === "scan").length).toBe(scansBefore);
    await world.time.advance(1000);
    await connecting;
    expect(world.controller.store.getSnapshot().connectionGeneration).toBe(2);
    expect(world.controller.store.getCheck("control").status).toBe("ok");
  });
});

describe("control test", () => {
  it("waits for pending releases before Request Control and hands its own release to the tracking", async () => {
    const world = preflightWorld();
    const candidate = await world.ble.find("trainer");
    await world.ble.session.connectTrainer(candidate);
    let settle: () => void = () => undefined;
    const tracked: Promise<unknown>[] = [];
    const releases = {
      settle: () => new Promise<void>((resolve) => (settle = resolve)),
      track: <T,>(_ble: unknown, release: Promise<T>) => {
        tracked.push(release);
        return release;
      },
    };
    const testing = testTrainerControl(world.ble.session, releases);
    await world.time.advance(1000);
    expect(world.ble.sim.writes("sim-trainer")).toEqual([]);
    settle();
    await world.time.advance(1000);
    expect(await testing).toBe(true);
    expect(world.ble.sim.writes("sim-trainer").map((w) => w[0])).toEqual([0x00, 0x11, 0x08]);
    expect(tracked).toHaveLength(1);
  });

  it("fails when control is refused, without releasing", async () => {
    const world = preflightWorld({ devices: [{ identifier: "sim-trainer", role: "trainer", name: "T", control: () => 5 }] });
    const candidate = await world.ble.find("trainer");
    await world.ble.session.connectTrainer(candidate);
    const testing = testTrainerControl(world.ble.session);
    await world.time.advance(1000);
    expect(await testing).toBe(false);
    // The refusal brings the session's one automatic re-acquire; nothing is released.
    expect(world.ble.sim.writes("sim-trainer").map((w) => w[0])).toEqual([0x00, 0x00]);
  });
});
