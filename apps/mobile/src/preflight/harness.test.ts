// @vitest-environment node
// The preflight on corvanta-harness: the real host's store and its simulated trainer.
import { afterEach, expect, it } from "vitest";
import { sha256Bytes, sha256Text } from "@corvanta/domain";
import { describeWith, harness, startHostRig, type HostRig } from "@corvanta/test-support";
import { createBleSession } from "../ble/session";
import { hostStore, hostTransport, realTimers, until } from "../ble/testing";
import type { ControlOutcome } from "@corvanta/ftms";
import { createRideFinalizer } from "../finalizer/finalizer";
import { createRideFitFiles } from "../finalizer/fitFiles";
import { createNativeRideJournalDependencies, createRideJournal } from "../journal";
import { createPreflightController } from "./controller";
import type { PreflightPorts, PreflightTarget } from "./ports";
import { fakeHost, PREFLIGHT_FTP, PREFLIGHT_VERSION_ID, steadyMinute } from "./testing";

const rigs: HostRig[] = [];

afterEach(async () => {
  await Promise.all(rigs.splice(0).map((rig) => rig.stop()));
});

describeWith("preflight on corvanta-harness", harness(), () => {
  it("passes its checks, tests control with Request Control, flat road and Stop, and leaves a clearance", async () => {
    const rig = await startHostRig({ simulatedDevices: true });
    rigs.push(rig);
    const { deps, partition, remembered } = await hostStore(rig);
    const ble = createBleSession({ transport: await hostTransport(rig), now: () => performance.now(), timers: realTimers, storage: remembered });
    const outcomes: ControlOutcome[] = [];
    ble.subscribe((event) => {
      if (event.type === "control-result") outcomes.push(event.outcome);
    });
    const finalizer = createRideFinalizer({
      partition,
      journal: createRideJournal(createNativeRideJournalDependencies(partition, deps.fileSystem)),
      fitFiles: createRideFitFiles({ fileSystem: deps.fileSystem, partitionId: partition.partitionId, random: deps.random, clock: deps.clock, sha256Bytes }),
      rideActive: () => false,
      clock: deps.clock,
      sha256Bytes,
      onRidesChanged: () => undefined,
    });
    const host = fakeHost(ble);
    const navigations: PreflightTarget[] = [];
    const content = steadyMinute();
    const ports: PreflightPorts = {
      host,
      catalog: () => ({ getVersion: () => ({ preview: { name: "Steady minute" }, content }), loadVersion: async () => null }),
      currentFtp: () => PREFLIGHT_FTP,
      sha256Text,
      availableBytes: () => deps.fileSystem.availableBytes(),
      inspectRecording: () => finalizer.inspectPendingRecording(),
      finalizeRecording: (id) => finalizer.finalizePendingRide(id),
      discardRecording: (id) => finalizer.discardPendingRecording(id),
      checkBlePermissions: async () => "not-applicable",
      requestBlePermissions: async () => "not-applicable",
      readNotificationPermission: async () => "active",
      requestNotificationPermission: async () => "active",
      now: () => performance.now(),
      wallNow: () => Date.now(),
      haptic: () => undefined,
      announce: () => undefined,
      openOsSettings: async () => undefined,
      navigate: (target) => navigations.push(target),
    };
    const controller = createPreflightController(PREFLIGHT_VERSION_ID, ports);
    await controller.mount();
    await controller.scan("trainer");
    await until(() => controller.store.getSnapshot().trainerCandidates.some((c) => c.label === "Corvanta Sim Trainer"), "the trainer");
    const candidate = controller.store.getSnapshot().trainerCandidates.find((c) => c.label === "Corvanta Sim Trainer")!;
    await controller.connect(candidate, "trainer");
    await until(() => controller.store.getCheck("control").status === "ok", "the control test");
    expect(outcomes.map((o) => [o.requestOpcode, o.kind === "indication" ? o.result : o.kind])).toEqual([
      [0x00, "success"],
      [0x11, "success"],
      [0x08, "success"],
    ]);
    const { checks } = controller.store.getSnapshot();
    expect(Object.values(checks).filter((c) => !["ok", "info", "optional-skipped"].includes(c.status))).toEqual([]);

    await controller.confirmTarget();
    const ticking = setInterval(() => controller.tick(), 100);
    try {
      await until(() => controller.store.getSnapshot().handedOver, "the hand-over", 6000);
    } finally {
      clearInterval(ticking);
    }
    const clearance = host.session.getClearance();
    expect(clearance?.trainer).toMatchObject({
      label: "Corvanta Sim Trainer",
      connectionGeneration: 1,
      capabilities: { powerRange: { minimumWatts: 0, maximumWatts: 2000, minimumIncrementWatts: 1 }, batteryPercent: 100 },
    });
    expect(clearance?.availableBytes).toBeGreaterThan(0);
    expect(navigations).toEqual([{ kind: "ride", versionId: PREFLIGHT_VERSION_ID }]);
    await controller.detach();
    await ble.teardown();
  });
});
