// @vitest-environment node
// The session against the real host with its simulated devices (corvanta-harness --simulated-devices).
import { afterEach, expect, it } from "vitest";
import { encodeRequestControl, encodeSetTargetPower } from "@corvanta/ftms";
import { describeWith, harness, startHostRig, type HostRig } from "@corvanta/test-support";
import { createBleSession } from "./session";
import { hostStore, hostTransport, realTimers, until } from "./testing";
import type { BleCandidate, BleRole, BleSession, BleSessionEvent } from "./types";

const rigs: HostRig[] = [];

afterEach(async () => {
  await Promise.all(rigs.splice(0).map((rig) => rig.stop()));
});

async function hostSession(args: readonly string[] = []) {
  const rig = await startHostRig({ simulatedDevices: true, args });
  rigs.push(rig);
  const transport = await hostTransport(rig);
  const { remembered: storage } = await hostStore(rig);
  const session = createBleSession({
    transport,
    now: () => performance.now(),
    timers: realTimers,
    storage,
  });
  const events: BleSessionEvent[] = [];
  session.subscribe((event) => events.push(event));
  const of = <T extends BleSessionEvent["type"]>(type: T) =>
    events.filter((e): e is Extract<BleSessionEvent, { type: T }> => e.type === type);
  const find = async (role: BleRole, label: string): Promise<BleCandidate> => {
    await session.scan(role, 8000);
    await until(() => session.candidates(role).some((c) => c.label === label), `${label}`);
    return session.candidates(role).find((c) => c.label === label)!;
  };
  return { rig, transport, storage, session, events, of, find };
}

async function submit(session: BleSession, bytes: Uint8Array, opcode: number) {
  return session.submitControl({ bytes, opcode });
}

describeWith("Bluetooth session on corvanta-harness", harness(), () => {
  it("scans, connects the simulated trainer and strap, follows a target and remembers the trainer", async () => {
    const { rig, session, of, find } = await hostSession();
    const trainer = await find("trainer", "Corvanta Sim Trainer");
    await session.connectTrainer(trainer, "local");
    expect(session.state().trainer).toBe("ready");
    const caps = session.capabilities()!;
    expect(caps.powerRange).toEqual({ minimumWatts: 0, maximumWatts: 2000, minimumIncrementWatts: 1 });
    expect(caps.batteryPercent).toBe(100);
    expect(caps.startBlockedReason).toBeUndefined();
    expect(caps.feature?.targetSettingFeatures.powerTargetSettingSupported).toBe(true);

    await until(() => of("trainer-telemetry").length >= 9, "Indoor Bike Data");
    const receipts = of("trainer-telemetry").map((e) => e.receiptMonotonicMs);
    const gaps = receipts.slice(1).map((at, i) => at - receipts[i]!).sort((a, b) => a - b);
    // About four values a second: the median gap, which a loaded machine shifts least.
    expect(gaps[Math.floor(gaps.length / 2)]).toBeGreaterThan(150);
    expect(gaps[Math.floor(gaps.length / 2)]).toBeLessThan(400);
    expect(of("trainer-telemetry").every((e) => e.connectionGeneration === 1)).toBe(true);

    expect(await submit(session, encodeRequestControl(), 0)).toEqual({ kind: "indication", requestOpcode: 0, result: "success" });
    const watts = encodeSetTargetPower(200, caps.powerRange!);
    if (!watts.ok) throw new Error("target");
    expect(await submit(session, watts.value, 5)).toMatchObject({ result: "success" });
    await until(() => {
      const power = of("trainer-telemetry").at(-1)?.value.powerWatts ?? 0;
      return Math.abs(power - 200) <= 5;
    }, "a 200 W target in Indoor Bike Data");

    const strap = await find("heart-rate", "Corvanta Sim HR");
    await session.connectHeartRate(strap);
    await until(() => of("heart-rate-telemetry").length >= 2, "heart-rate telemetry");
    expect(of("heart-rate-telemetry")[0]!.value.heartRateBpm).toBeGreaterThan(100);

    await session.teardown();
    await rig.restart();
    const { remembered: again } = await hostStore(rig);
    expect(await again.load("local")).toEqual({ id: trainer.id, label: "Corvanta Sim Trainer" });
  });

  it("returns a dropped link as generation 2 and closes the owner on teardown", async () => {
    const { rig, transport, session, of, find } = await hostSession(["--drop-trainer-link-after-ms", "1500"]);
    const trainer = await find("trainer", "Corvanta Sim Trainer");
    await session.connectTrainer(trainer, "local");
    await until(() => of("connection").some((e) => e.connectionGeneration === 2 && e.status === "connected"), "generation 2");
    expect(of("connection").map((e) => [e.status, e.connectionGeneration])).toEqual([
      ["connected", 1],
      ["disconnected", 1],
      ["reconnect-attempt", 1],
      ["connected", 2],
    ]);
    const from = of("trainer-telemetry").length;
    await until(() => of("trainer-telemetry").length >= from + 4, "generation-2 telemetry");
    expect(of("trainer-telemetry").slice(from).every((e) => e.connectionGeneration === 2)).toBe(true);

    await session.teardown();
    await expect(rig.invoke("ble_operation", { owner: transport.owner, request: { op: "state" } })).rejects.toBe("cancelled");
  });
});
