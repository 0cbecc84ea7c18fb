// Prints the Bluetooth session's costs: per Indoor Bike Data value in process, and through
// corvanta-harness (CORVANTA_HARNESS, else the build tree's) the scan-to-ready time and the
// submitControl round trip. Run: npm run bench -w @corvanta/mobile
import { existsSync } from "node:fs";
import { performance } from "node:perf_hooks";
import {
  encodeRequestControl,
  encodeSetTargetPower,
  FITNESS_MACHINE_CONTROL_POINT_UUID,
  FITNESS_MACHINE_STATUS_UUID,
  INDOOR_BIKE_DATA_UUID,
} from "@corvanta/ftms";
import { harnessPath, startHostRig } from "@corvanta/test-support";
import { createBleSession } from "../session";
import { hostTransport, memoryRememberedDevices, realTimers, until } from "../testing";
import { transport } from "../transport";
import type { BleOperation } from "../types";

const VALUES = 100_000;
const COMMANDS = 1_000;
const SCANS = 5;

const quantile = (sorted: readonly number[], q: number): number =>
  sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)] ?? NaN;

const describe = (label: string, samples: number[]): string => {
  const sorted = [...samples].sort((a, b) => a - b);
  return `${label}: median ${quantile(sorted, 0.5).toFixed(2)} ms, p99 ${quantile(sorted, 0.99).toFixed(2)} ms (${samples.length})`;
};

/** A session on a host that answers at once, fed values straight from the channel handler. */
async function perValue(): Promise<void> {
  let deliver: (message: unknown) => void = () => undefined;
  const id = "a".repeat(64);
  let link = "";
  const send = async (request: BleOperation): Promise<unknown> => {
    switch (request.op) {
      case "connect":
        link = request.link;
        return null;
      case "discover":
        return [INDOOR_BIKE_DATA_UUID, FITNESS_MACHINE_CONTROL_POINT_UUID, FITNESS_MACHINE_STATUS_UUID];
      case "read":
        return request.characteristic.startsWith("00002acc") ? [2, 64, 0, 0, 8, 32, 0, 0] : request.characteristic.startsWith("00002ad8") ? [0, 0, 208, 7, 1, 0] : [100];
      case "state":
        return "powered-on";
      default:
        return null;
    }
  };
  const session = createBleSession({
    transport: transport(send, (handler) => (deliver = handler)),
    now: () => performance.now(),
    timers: realTimers,
    storage: memoryRememberedDevices(),
  });
  let received = 0;
  session.subscribe((event) => {
    if (event.type === "trainer-telemetry") received += 1;
  });
  await session.connectTrainer({ id, label: "Bench", role: "trainer", serviceUuids: [] });
  const message = { bytes: [0x44, 0x00, 0x10, 0x27, 0x5a, 0x00, 0xc8, 0x00], characteristic: INDOOR_BIKE_DATA_UUID, id, kind: "value", link };
  const start = performance.now();
  for (let i = 0; i < VALUES; i += 1) deliver(message);
  const elapsed = performance.now() - start;
  if (received !== VALUES) throw new Error(`only ${received} values reached the subscriber`);
  console.log(`Indoor Bike Data through transport and session: ${((elapsed * 1000) / VALUES).toFixed(2)} µs per value (${VALUES})`);
  await session.teardown();
}

async function throughHarness(harness: string): Promise<void> {
  const ready: number[] = [];
  const rig = await startHostRig({ harness, simulatedDevices: true });
  try {
    let session = null;
    for (let run = 0; run < SCANS; run += 1) {
      await session?.teardown();
      session = createBleSession({ transport: await hostTransport(rig), now: () => performance.now(), timers: realTimers, storage: memoryRememberedDevices() });
      const current = session;
      const start = performance.now();
      await current.scan("trainer");
      await until(() => current.candidates("trainer").length > 0, "a trainer");
      await current.connectTrainer(current.candidates("trainer")[0]!);
      ready.push(performance.now() - start);
    }
    console.log(describe("scan to ready through the harness", ready));
    const current = session!;
    await current.submitControl({ bytes: encodeRequestControl(), opcode: 0 });
    const range = current.capabilities()?.powerRange;
    if (range === undefined) throw new Error("no power range");
    const trips: number[] = [];
    for (let i = 0; i < COMMANDS; i += 1) {
      const bytes = encodeSetTargetPower(100 + (i % 200), range);
      if (!bytes.ok) throw new Error("target");
      const start = performance.now();
      const outcome = await current.submitControl({ bytes: bytes.value, opcode: 5 });
      trips.push(performance.now() - start);
      if (outcome.kind !== "indication" || outcome.result !== "success") throw new Error(`command ${i}: ${JSON.stringify(outcome)}`);
    }
    console.log(describe("submitControl round trip through the harness", trips));
    await current.teardown();
  } finally {
    await rig.stop();
  }
}

async function main(): Promise<void> {
  await perValue();
  const built = new URL("../../../../../build/apps/desktop/src/main/corvanta-harness", import.meta.url).pathname;
  const harness = harnessPath() ?? (existsSync(built) ? built : null);
  if (harness === null) console.log("no corvanta-harness (set CORVANTA_HARNESS or build it): harness figures skipped");
  else await throughHarness(harness);
}

await main();
