// @vitest-environment node
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import {
  BATTERY_LEVEL_UUID,
  BATTERY_SERVICE_UUID,
  FITNESS_MACHINE_CONTROL_POINT_UUID,
  FITNESS_MACHINE_FEATURE_UUID,
  FITNESS_MACHINE_SERVICE_UUID,
  HEART_RATE_SERVICE_UUID,
  INDOOR_BIKE_DATA_UUID,
  SUPPORTED_POWER_RANGE_UUID,
} from "@corvanta/ftms";
import { transport, TRANSPORT_FAILURES } from "./transport";
import type { BleOperation, ScannedDevice } from "./types";

interface Contract {
  readonly device: string;
  readonly scan: string;
  readonly link: string;
  readonly requests: readonly { readonly name: string; readonly request: BleOperation }[];
  readonly messages: readonly { readonly name: string; readonly message: Record<string, unknown> }[];
}

const contract = JSON.parse(
  readFileSync(fileURLToPath(new URL("../../../../test-support/scenarios/ble-contract.json", import.meta.url)), "utf8"),
) as Contract;

/** A transport over a recorder: replies by op, messages pushed by hand, ids counted up. */
function rig(replies: Partial<Record<BleOperation["op"], unknown>> = {}) {
  const sent: BleOperation[] = [];
  const gates: (() => void)[] = [];
  let deliver: (message: unknown) => void = () => undefined;
  let holdNext = false;
  let next = 0;
  const uuid = () => `00000000-0000-4000-8000-${(++next).toString(16).padStart(12, "0")}`;
  const t = transport(
    async (request) => {
      sent.push(request);
      if (holdNext) {
        holdNext = false;
        await new Promise<void>((resolve) => gates.push(resolve));
      }
      const reply = replies[request.op];
      if (typeof reply === "string" && ["ble", "cancelled", "busy", "invalid"].includes(reply)) throw reply;
      return reply ?? null;
    },
    (handler) => {
      deliver = handler;
    },
    uuid,
  );
  return {
    t,
    sent,
    push: (message: unknown) => deliver(message),
    hold: () => {
      holdNext = true;
    },
    release: () => gates.shift()?.(),
  };
}

const id = contract.device;

async function linked(replies: Partial<Record<BleOperation["op"], unknown>> = {}) {
  const r = rig({ discover: [INDOOR_BIKE_DATA_UUID, FITNESS_MACHINE_CONTROL_POINT_UUID], ...replies });
  await r.t.connect(id);
  await r.t.discoverAll(id);
  return r;
}

describe("transport wire", () => {
  it("sends the fixture's requests, in order, for one session's course", async () => {
    const r = rig({ state: "powered-on", discover: [], read: [1] });
    await r.t.state();
    await r.t.startScan([FITNESS_MACHINE_SERVICE_UUID], () => undefined);
    await r.t.stopScan();
    // Ids count on from the scan's: the link is the second.
    await r.t.connect(id);
    await r.t.discoverAll(id);
    await r.t.read(id, FITNESS_MACHINE_SERVICE_UUID, FITNESS_MACHINE_FEATURE_UUID);
    await r.t.read(id, FITNESS_MACHINE_SERVICE_UUID, SUPPORTED_POWER_RANGE_UUID);
    await r.t.read(id, BATTERY_SERVICE_UUID, BATTERY_LEVEL_UUID);
    await r.t.write(id, FITNESS_MACHINE_SERVICE_UUID, FITNESS_MACHINE_CONTROL_POINT_UUID, Uint8Array.of(0));
    await r.t.write(id, FITNESS_MACHINE_SERVICE_UUID, FITNESS_MACHINE_CONTROL_POINT_UUID, Uint8Array.of(5, 200, 0));
    await r.t.cancelConnection(id);
    await r.t.destroy();
    expect(JSON.parse(JSON.stringify(r.sent))).toEqual(contract.requests.map((entry) => entry.request));
  });

  it("accepts every channel message of the fixture", async () => {
    const r = rig({ discover: [INDOOR_BIKE_DATA_UUID] });
    const devices: ScannedDevice[] = [];
    const states: string[] = [];
    const values: number[][] = [];
    let disconnected = 0;
    r.t.onStateChange((state) => states.push(state));
    await r.t.startScan([FITNESS_MACHINE_SERVICE_UUID], (device) => devices.push(device));
    await r.t.connect(id);
    await r.t.discoverAll(id);
    r.t.monitor(id, FITNESS_MACHINE_SERVICE_UUID, INDOOR_BIKE_DATA_UUID, (bytes) => values.push([...bytes]));
    r.t.onDeviceDisconnected(id, () => (disconnected += 1));
    const order = ["candidate", "state", "value", "disconnected"];
    for (const kind of order) {
      for (const entry of contract.messages) if (entry.message.kind === kind) r.push(entry.message);
    }
    expect(devices).toEqual([
      { id, name: "Corvanta Sim Trainer", serviceUuids: [FITNESS_MACHINE_SERVICE_UUID] },
      { id, serviceUuids: [HEART_RATE_SERVICE_UUID] },
    ]);
    expect(states).toContain("powered-off");
    expect(values).toEqual([[68, 0, 16, 39, 90, 0, 200, 0]]);
    expect(disconnected).toBe(1);
  });
});

describe("transport feed", () => {
  const value = (link: string) => ({ bytes: [1, 2], characteristic: INDOOR_BIKE_DATA_UUID, id, kind: "value", link });

  it.each<[string, (r: Awaited<ReturnType<typeof linked>>, link: string) => Promise<void> | void]>([
    ["a value for another link token", (r) => r.push(value("00000000-0000-4000-8000-0000000000ff"))],
    ["a disconnection for another link token", (r) => r.push({ id, kind: "disconnected", link: "00000000-0000-4000-8000-0000000000ff" })],
    ["a value after its link was cancelled", async (r, link) => {
      await r.t.cancelConnection(id);
      r.push(value(link));
    }],
    ["a value after destroy", async (r, link) => {
      await r.t.destroy();
      r.push(value(link));
    }],
    ["a malformed value", (r, link) => r.push({ ...value(link), bytes: [1, 256] })],
    ["a value with an unknown key", (r, link) => r.push({ ...value(link), extra: true })],
    ["a message of unknown kind", (r, link) => r.push({ ...value(link), kind: "values" })],
  ])("drops %s", async (_name, act) => {
    const r = await linked();
    const link = r.sent.find((request) => request.op === "connect")!;
    const got: number[][] = [];
    let lost = 0;
    r.t.monitor(id, FITNESS_MACHINE_SERVICE_UUID, INDOOR_BIKE_DATA_UUID, (bytes) => got.push([...bytes]));
    r.t.onDeviceDisconnected(id, () => (lost += 1));
    await act(r, (link as { link: string }).link);
    expect(got).toEqual([]);
    expect(lost).toBe(0);
  });

  it("delivers candidates of the current scan only", async () => {
    const r = rig();
    const seen: string[] = [];
    await r.t.startScan([FITNESS_MACHINE_SERVICE_UUID], (device) => seen.push(`first:${device.id}`));
    const first = r.sent[0] as { scan: string };
    await r.t.startScan([FITNESS_MACHINE_SERVICE_UUID], (device) => seen.push(`second:${device.id}`));
    const second = r.sent[1] as { scan: string };
    const candidate = (scan: string) => ({ device: { id, serviceUuids: [] }, kind: "candidate", scan });
    r.push(candidate(first.scan));
    r.push(candidate(second.scan));
    await r.t.stopScan();
    r.push(candidate(second.scan));
    expect(seen).toEqual([`second:${id}`]);
  });

  it("asks the state once at registration unless a state message came first", async () => {
    const quiet = rig({ state: "powered-off" });
    const heard: string[] = [];
    quiet.t.onStateChange((state) => heard.push(state));
    await Promise.resolve();
    await new Promise((resolve) => setImmediate(resolve));
    expect(heard).toEqual(["powered-off"]);

    const raced = rig({ state: "powered-off" });
    raced.hold();
    const racing: string[] = [];
    raced.t.onStateChange((state) => racing.push(state));
    raced.push({ kind: "state", state: "powered-on" });
    raced.release();
    await new Promise((resolve) => setImmediate(resolve));
    expect(racing).toEqual(["powered-on"]);

    const failing = rig({ state: "ble" });
    const failed: string[] = [];
    failing.t.onStateChange((state) => failed.push(state));
    await new Promise((resolve) => setImmediate(resolve));
    expect(failed).toEqual(["unsupported"]);
  });
});

describe("transport failures", () => {
  it.each<[string, (r: ReturnType<typeof rig>) => Promise<unknown>, string]>([
    ["a scan of two services", (r) => r.t.startScan([FITNESS_MACHINE_SERVICE_UUID, HEART_RATE_SERVICE_UUID], () => undefined), TRANSPORT_FAILURES.scan],
    ["a scan after destroy", async (r) => {
      await r.t.destroy();
      return r.t.startScan([FITNESS_MACHINE_SERVICE_UUID], () => undefined);
    }, TRANSPORT_FAILURES.scan],
    ["a second connect of one device", async (r) => {
      await r.t.connect(id);
      return r.t.connect(id);
    }, TRANSPORT_FAILURES.unavailable],
    ["a read without a link", (r) => r.t.read(id, FITNESS_MACHINE_SERVICE_UUID, FITNESS_MACHINE_FEATURE_UUID), TRANSPORT_FAILURES.noLink],
    ["monitoring what discovery did not return", async (r) => {
      await r.t.connect(id);
      await r.t.discoverAll(id);
      return r.t.monitor(id, FITNESS_MACHINE_SERVICE_UUID, FITNESS_MACHINE_CONTROL_POINT_UUID, () => undefined);
    }, TRANSPORT_FAILURES.noSubscription],
    ["a host rejection", async (r) => {
      await r.t.connect(id);
      return r.t.write(id, FITNESS_MACHINE_SERVICE_UUID, FITNESS_MACHINE_CONTROL_POINT_UUID, Uint8Array.of(9));
    }, "invalid"],
  ])("%s fails with its text", async (_name, act, message) => {
    const r = rig({ discover: [INDOOR_BIKE_DATA_UUID], write: "invalid" });
    await expect((async () => act(r))()).rejects.toThrow(message);
  });

  it("a connect whose link was cancelled meanwhile fails with no active link, and a failed one leaves none", async () => {
    const r = rig();
    r.hold();
    const connecting = r.t.connect(id);
    await r.t.cancelConnection(id);
    r.release();
    await expect(connecting).rejects.toThrow(TRANSPORT_FAILURES.noLink);
    const failing = rig({ connect: "ble" });
    await expect(failing.t.connect(id)).rejects.toThrow("ble");
    await expect(failing.t.discoverAll(id)).rejects.toThrow(TRANSPORT_FAILURES.noLink);
  });

  it("destroys once, forgets its links and ignores a failed close", async () => {
    const r = await linked({ close: "cancelled" });
    const first = r.t.destroy();
    expect(r.t.destroy()).toBe(first);
    await first;
    expect(r.sent.filter((request) => request.op === "close")).toHaveLength(1);
    await expect(r.t.read(id, FITNESS_MACHINE_SERVICE_UUID, FITNESS_MACHINE_FEATURE_UUID)).rejects.toThrow(TRANSPORT_FAILURES.noLink);
  });
});
