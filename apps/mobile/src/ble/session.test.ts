// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  encodeRequestControl,
  encodeSetTargetPower,
  INDOOR_BIKE_DATA_UUID,
} from "@corvanta/ftms";
import { SIM_RESULT, type SimDeviceScript } from "@corvanta/test-support";
import { memoryRememberedDevices, SIM_STRAP, SIM_TRAINER, simulatedBle } from "./testing";
import type { BleTransport } from "./types";

const RC = { bytes: encodeRequestControl(), opcode: 0 };
const target = (watts: number) => {
  const bytes = encodeSetTargetPower(watts, { minimumWatts: 0, maximumWatts: 2000, minimumIncrementWatts: 1 });
  if (!bytes.ok) throw new Error("bad target");
  return { bytes: bytes.value, opcode: 5 };
};

async function readyTrainer(devices: readonly SimDeviceScript[] = [SIM_TRAINER, SIM_STRAP], storage = memoryRememberedDevices()) {
  const ble = simulatedBle({ devices, storage });
  const candidate = await ble.find("trainer");
  const connecting = ble.session.connectTrainer(candidate, "local");
  await ble.time.advance(0);
  await connecting;
  return { ...ble, candidate, storage };
}

describe("scan", () => {
  it("finds a trainer once per scan, trims its label and ends on its time-out", async () => {
    const ble = simulatedBle();
    const scanning = ble.session.scan("trainer", 1000);
    await ble.time.advance(0);
    await scanning;
    expect(ble.session.state().scan).toEqual({ role: "trainer", active: true });
    await ble.time.advance(200);
    ble.sim.advertise("sim-trainer");
    await ble.time.settle();
    expect(ble.of("candidate").map((e) => e.candidate)).toEqual([
      {
        id: ble.sim.deviceId("sim-trainer"),
        label: "Sim Trainer",
        role: "trainer",
        serviceUuids: ["00001826-0000-1000-8000-00805f9b34fb"],
      },
    ]);
    await ble.time.advance(800);
    expect(ble.of("scan-timeout")).toEqual([{ type: "scan-timeout", role: "trainer" }]);
    expect(ble.session.state().scan).toBeNull();
    const scanId = ble.sim.requests.find((r) => r.op === "scan")!.scan;
    expect(ble.sim.requests.filter((r) => r.op === "stopScan")).toEqual([{ op: "stopScan", scan: scanId }]);
    // A late report of the ended scan is ignored.
    ble.sim.emit({ device: { id: "b".repeat(64), serviceUuids: [] }, kind: "candidate", scan: scanId });
    await ble.time.settle();
    expect(ble.of("candidate")).toHaveLength(1);
  });

  it("labels an unnamed device by its role and keeps one timer across scans", async () => {
    const ble = simulatedBle({ devices: [{ identifier: "plain", role: "heart-rate" }] });
    const first = ble.session.scan("heart-rate", 1000);
    await ble.time.advance(500);
    await first;
    const second = ble.session.scan("heart-rate", 1000);
    await ble.time.advance(700);
    await second;
    expect(ble.of("scan-timeout")).toEqual([]);
    expect(ble.session.candidates("heart-rate").map((c) => c.label)).toEqual(["Heart rate monitor"]);
    await ble.time.advance(300);
    expect(ble.of("scan-timeout")).toHaveLength(1);
  });

  it.each([
    ["unauthorized", "permission-denied"],
    ["powered-off", "powered-off"],
    ["unsupported", "unsupported"],
  ])("an adapter answering %s becomes %s and nothing is scanned", async (answer, adapter) => {
    const ble = simulatedBle({ adapter: answer });
    await ble.time.advance(0);
    expect(ble.session.state().adapter).toBe(adapter);
    const scanning = ble.session.scan("trainer");
    await ble.time.advance(0);
    await scanning;
    expect(ble.sim.requests.map((r) => r.op)).not.toContain("scan");
    expect(ble.session.state().scan).toBeNull();
  });

  it("rejects a scan of a torn-down session", async () => {
    const ble = simulatedBle();
    void ble.session.teardown();
    await expect(ble.session.scan("trainer")).rejects.toThrow("BLE session is torn down.");
  });
});

describe("trainer connection", () => {
  it("connects, reads capabilities, saves the choice and streams generation-1 telemetry", async () => {
    const ble = await readyTrainer();
    expect(ble.session.state()).toEqual({ adapter: "powered-on", trainer: "ready", heartRate: "idle", scan: null });
    const caps = ble.session.capabilities()!;
    expect(caps.powerRange).toEqual({ minimumWatts: 0, maximumWatts: 2000, minimumIncrementWatts: 1 });
    expect(caps.batteryPercent).toBe(100);
    expect(caps.startBlockedReason).toBeUndefined();
    expect(ble.of("connection")).toEqual([{ type: "connection", role: "trainer", status: "connected", connectionGeneration: 1 }]);
    expect(ble.storage.saved()).toEqual({ id: ble.candidate.id, label: "Sim Trainer" });
    expect(ble.of("state").map((e) => e.state.trainer)).toEqual(["idle", "idle", "connecting", "discovering", "ready"]);
    await ble.time.advance(1000);
    const telemetry = ble.of("trainer-telemetry");
    expect(telemetry.length).toBe(4);
    expect(telemetry.every((e) => e.connectionGeneration === 1 && e.value.powerWatts === 150)).toBe(true);
  });

  it("sends nothing over the link when the ready trainer is connected again", async () => {
    const ble = await readyTrainer();
    const before = ble.sim.requests.length;
    await ble.session.connectTrainer(ble.candidate, "local");
    expect(ble.sim.requests.slice(before).map((r) => r.op)).toEqual([]);
  });

  it.each<[string, Partial<SimDeviceScript>, string | undefined, boolean]>([
    ["a trainer without power target setting", { feature: { machine: 0, targets: 1 << 13 } }, "target-power-unsupported", false],
    ["an unreadable feature", { feature: null }, "fitness-machine-feature-unavailable", false],
    ["an unreadable power range", { powerRange: null }, "supported-power-range-unavailable", false],
    ["both unreadable: the feature's reason wins", { feature: null, powerRange: null }, "fitness-machine-feature-unavailable", false],
    [
      "no control point indications, over a feature without power target",
      { controlPointIndicate: false, feature: { machine: 0, targets: 0 } },
      "control-point-unavailable",
      true,
    ],
    ["no battery", { battery: null }, undefined, false],
  ])("%s", async (_name, script, reason, controlPointMissing) => {
    const ble = await readyTrainer([{ ...SIM_TRAINER, ...script }]);
    expect(ble.session.state().trainer).toBe("ready");
    const caps = ble.session.capabilities()!;
    expect(caps.startBlockedReason).toBe(reason);
    expect(ble.of("trainer-capabilities").at(-1)?.capabilities).toBe(caps);
    if (controlPointMissing) await expect(ble.session.submitControl(RC)).rejects.toThrow("FTMS control point is unavailable.");
    if (script.battery === null) expect("batteryPercent" in caps).toBe(false);
  });

  it("a failed first connection leaves the trainer idle and passes the error on", async () => {
    const ble = simulatedBle({ devices: [{ ...SIM_TRAINER, failConnects: 1 }] });
    const candidate = await ble.find("trainer");
    await expect(ble.session.connectTrainer(candidate, "local")).rejects.toThrow("ble");
    expect(ble.session.state().trainer).toBe("idle");
    await ble.session.connectTrainer(candidate, "local");
    expect(ble.session.state().trainer).toBe("ready");
  });

  it("a disconnect while connecting cancels the attempt quietly", async () => {
    const ble = simulatedBle({ devices: [{ ...SIM_TRAINER, latencyMs: 100 }] });
    const candidate = await ble.find("trainer");
    const connecting = ble.session.connectTrainer(candidate, "local");
    await ble.time.advance(50);
    const disconnecting = ble.session.disconnectTrainer();
    await ble.time.advance(500);
    await connecting;
    await disconnecting;
    expect(ble.session.state().trainer).toBe("idle");
    expect(ble.of("connection")).toEqual([]);
    expect(ble.sim.linkOf("sim-trainer")).toBeNull();
  });
});

describe("reconnect", () => {
  it("backs off 1000, 2000 and 3000 ms, then announces exhaustion once", async () => {
    const ble = await readyTrainer();
    ble.sim.update("sim-trainer", { failConnects: 3 });
    const lostAt = ble.time.now();
    ble.sim.dropLink("sim-trainer");
    await ble.time.advance(10000);
    const connection = ble.events.filter((e) => e.event.type === "connection").slice(1);
    expect(connection.map((e) => [e.at - lostAt, e.event])).toEqual([
      [0, { type: "connection", role: "trainer", status: "disconnected", connectionGeneration: 1 }],
      [1000, { type: "connection", role: "trainer", status: "reconnect-attempt", connectionGeneration: 1, attempt: 1 }],
      [3000, { type: "connection", role: "trainer", status: "reconnect-attempt", connectionGeneration: 1, attempt: 2 }],
      [6000, { type: "connection", role: "trainer", status: "reconnect-attempt", connectionGeneration: 1, attempt: 3 }],
      [6000, { type: "connection", role: "trainer", status: "reconnect-exhausted", connectionGeneration: 1 }],
    ]);
    expect(ble.session.state().trainer).toBe("reconnect-exhausted");
    ble.session.retryReconnect();
    await ble.time.advance(1000);
    expect(ble.session.state().trainer).toBe("ready");
    expect(ble.of("connection").at(-1)).toMatchObject({ status: "connected", connectionGeneration: 2 });
  });

  it("waits while the adapter is off and restarts the same attempt's backoff when it returns", async () => {
    const ble = await readyTrainer();
    ble.sim.update("sim-trainer", { failConnects: 1 });
    ble.sim.dropLink("sim-trainer");
    await ble.time.advance(1000);
    expect(ble.of("connection").filter((e) => e.status === "reconnect-attempt")).toHaveLength(1);
    ble.sim.setAdapter("powered-off");
    await ble.time.advance(60000);
    expect(ble.of("connection").filter((e) => e.status === "reconnect-attempt")).toHaveLength(1);
    expect(ble.session.state()).toMatchObject({ adapter: "powered-off", trainer: "reconnect-wait" });
    ble.sim.setAdapter("powered-on");
    await ble.time.advance(1999);
    expect(ble.of("connection").filter((e) => e.status === "reconnect-attempt")).toHaveLength(1);
    await ble.time.advance(1);
    expect(ble.of("connection").filter((e) => e.status === "reconnect-attempt").at(-1)?.attempt).toBe(2);
    expect(ble.session.state().trainer).toBe("ready");
  });

  it("drops telemetry of generation 1 once generation 2 is connected and does not save again", async () => {
    const storage = memoryRememberedDevices();
    const ble = await readyTrainer(undefined, storage);
    const oldLink = ble.sim.linkOf("sim-trainer")!;
    await storage.clear("local");
    ble.sim.dropLink("sim-trainer");
    await ble.time.advance(1000);
    expect(ble.session.state().trainer).toBe("ready");
    const from = ble.of("trainer-telemetry").length;
    ble.sim.emit({ bytes: [0x44, 0, 0x10, 0x27, 0x5a, 0, 0xc8, 0], characteristic: INDOOR_BIKE_DATA_UUID, id: ble.candidate.id, kind: "value", link: oldLink });
    await ble.time.advance(500);
    const later = ble.of("trainer-telemetry").slice(from);
    expect(later.length).toBe(2);
    expect(later.every((e) => e.connectionGeneration === 2 && e.value.powerWatts === 150)).toBe(true);
    expect(storage.saved()).toBeNull();
  });

  it("keeps listener sets bounded over 200 reconnects", async () => {
    let live = 0;
    const counted = (t: BleTransport): BleTransport => {
      const track = (unsubscribe: () => void) => {
        live += 1;
        let done = false;
        return () => {
          if (!done) live -= 1;
          done = true;
          unsubscribe();
        };
      };
      return {
        ...t,
        monitor: (...args) => track(t.monitor(...args)),
        onDeviceDisconnected: (...args) => track(t.onDeviceDisconnected(...args)),
        onStateChange: (listener) => track(t.onStateChange(listener)),
      };
    };
    const ble = simulatedBle({ wrap: counted });
    const candidate = await ble.find("trainer");
    await ble.session.connectTrainer(candidate, "local");
    const steady = live;
    for (let i = 0; i < 200; i++) {
      ble.sim.dropLink("sim-trainer");
      await ble.time.advance(1000);
    }
    expect(ble.session.state().trainer).toBe("ready");
    expect(ble.of("connection").at(-1)).toMatchObject({ status: "connected", connectionGeneration: 201 });
    expect(live).toBe(steady);
    expect(ble.sim.timers()).toBe(1);
  });
});

describe("control commands", () => {
  it("writes nothing else before Request Control's outcome on a slow grant", async () => {
    const ble = await readyTrainer([{ ...SIM_TRAINER, indicationDelayMs: 3000 }]);
    const grant = ble.session.submitControl(RC);
    const power = ble.session.submitControl(target(200));
    await ble.time.advance(2999);
    expect(ble.sim.writes("sim-trainer")).toEqual([[0x00]]);
    await ble.time.advance(1);
    expect(await grant).toEqual({ kind: "indication", requestOpcode: 0, result: "success" });
    expect(ble.sim.writes("sim-trainer")).toEqual([[0x00], [0x05, 200, 0]]);
    await ble.time.advance(3000);
    expect(await power).toEqual({ kind: "indication", requestOpcode: 5, result: "success" });
    expect(ble.of("control-result").map((e) => e.outcome.requestOpcode)).toEqual([0, 5]);
  });

  it("times out a command without indication after 5000 ms and starts the next", async () => {
    const ble = await readyTrainer([
      { ...SIM_TRAINER, control: (bytes) => (bytes[0] === 0x00 ? "no-indication" : SIM_RESULT.success) },
    ]);
    const silent = ble.session.submitControl(RC);
    const next = ble.session.submitControl(target(100));
    await ble.time.advance(4999);
    expect(ble.sim.writes("sim-trainer")).toHaveLength(1);
    await ble.time.advance(1);
    expect(await silent).toEqual({ kind: "timeout", requestOpcode: 0 });
    await ble.time.advance(100);
    expect(await next).toMatchObject({ kind: "indication", requestOpcode: 5 });
  });

  it("re-acquires control once after control-not-permitted, not again within 5000 ms", async () => {
    const ble = await readyTrainer();
    const submit = async (watts: number) => {
      const outcome = ble.session.submitControl(target(watts));
      await ble.time.advance(100);
      return outcome;
    };
    expect(await submit(200)).toMatchObject({ result: "control-not-permitted" });
    expect(ble.sim.writes("sim-trainer")).toEqual([[0x05, 200, 0], [0x00]]);
    ble.sim.update("sim-trainer", { control: () => SIM_RESULT.notPermitted });
    await ble.time.advance(1000);
    expect(await submit(210)).toMatchObject({ result: "control-not-permitted" });
    await ble.time.advance(3800);
    expect(ble.sim.writes("sim-trainer")).toEqual([[0x05, 200, 0], [0x00], [0x05, 210, 0]]);
    await submit(220);
    expect(ble.sim.writes("sim-trainer").slice(3)).toEqual([[0x05, 220, 0], [0x00]]);
  });

  it("releases control: flat road, then Stop, whose outcome is the answer", async () => {
    const ble = await readyTrainer();
    const granted = ble.session.submitControl(RC);
    await ble.time.advance(100);
    await granted;
    const released = ble.session.releaseControlSafely();
    await ble.time.advance(100);
    expect(await released).toEqual({ kind: "indication", requestOpcode: 8, result: "success" });
    expect(ble.sim.writes("sim-trainer")).toEqual([[0x00], [0x11, 0, 0, 0, 0, 0x28, 0x33], [0x08, 0x01]]);
  });

  it("fails queued and in-flight commands on link loss and on teardown", async () => {
    const ble = await readyTrainer([{ ...SIM_TRAINER, indicationDelayMs: 1000 }]);
    const first = ble.session.submitControl(RC);
    const second = ble.session.submitControl(target(100));
    await ble.time.advance(10);
    ble.sim.dropLink("sim-trainer");
    await expect(first).rejects.toThrow("Trainer disconnected before control completed.");
    await expect(second).rejects.toThrow("Trainer disconnected before control completed.");
    await expect(ble.session.submitControl(RC)).rejects.toThrow("Trainer is not ready.");
    await ble.time.advance(1000);
    const third = ble.session.submitControl(RC);
    const fourth = ble.session.submitControl(RC);
    await ble.time.advance(10);
    void ble.session.teardown();
    await expect(third).rejects.toThrow("BLE session torn down.");
    await expect(fourth).rejects.toThrow("BLE session torn down.");
  });
});

describe("heart rate", () => {
  it("connects a strap, streams its telemetry and reports its loss without reconnecting", async () => {
    const ble = simulatedBle();
    const strap = await ble.find("heart-rate");
    await ble.session.connectHeartRate(strap);
    expect(ble.session.state().heartRate).toBe("ready");
    await ble.time.advance(2000);
    expect(ble.of("heart-rate-telemetry").map((e) => [e.value.heartRateBpm, e.connectionGeneration])).toEqual([
      [121, 1],
      [121, 1],
    ]);
    ble.sim.dropLink("sim-strap");
    await ble.time.advance(5000);
    expect(ble.of("connection")).toEqual([
      { type: "connection", role: "heart-rate", status: "connected", connectionGeneration: 1 },
      { type: "connection", role: "heart-rate", status: "disconnected", connectionGeneration: 1 },
    ]);
    expect(ble.session.state().heartRate).toBe("idle");
    expect(ble.sim.requests.filter((r) => r.op === "connect")).toHaveLength(1);
  });
});

describe("teardown", () => {
  it("answers one promise, stops everything and closes the owner", async () => {
    const ble = await readyTrainer();
    const strap = await ble.find("heart-rate");
    await ble.session.connectHeartRate(strap);
    const scanning = ble.session.scan("trainer");
    await ble.time.advance(0);
    await scanning;
    const first = ble.session.teardown();
    expect(ble.session.teardown()).toBe(first);
    expect(ble.session.state()).toEqual({ adapter: "powered-on", trainer: "torn-down", heartRate: "idle", scan: null });
    await ble.time.advance(0);
    await first;
    const ops = ble.sim.requests.map((r) => r.op);
    expect(ops.slice(-4)).toEqual(["stopScan", "disconnect", "disconnect", "close"]);
    const seen = ble.events.length;
    ble.sim.emit({ kind: "state", state: "powered-off" });
    await ble.time.advance(20000);
    expect(ble.events.length).toBe(seen);
    expect(ble.sim.timers()).toBe(0);
    await expect(ble.session.connectTrainer(ble.candidate, "local")).rejects.toThrow("BLE session is torn down.");
    await expect(ble.session.submitControl(RC)).rejects.toThrow("Trainer is not ready.");
  });
});
