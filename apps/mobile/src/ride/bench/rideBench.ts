// Prints what a live ride costs on the web side: the time from a trainer notification to the
// control-point write it causes, and one cockpit store change plus the cockpit view late in a
// three-hour ride. Run: npm run bench -w @corvanta/mobile
import { performance } from "node:perf_hooks";
import {
  applyEngineEvent,
  contentFromRows,
  createInitialEngineState,
  startAfterPreflightCountdown,
  type EngineState,
  type SegmentRow,
} from "@corvanta/domain";
import { SET_TARGET_POWER_OPCODE } from "@corvanta/ftms";
import { createVirtualTime, harnessPath, startHostRig } from "@corvanta/test-support";
import type { BleSession, BleTransport } from "../../ble/types";
import { createCockpitStore } from "../../cockpit/store";
import { selectCockpit } from "../../cockpit/view";
import type { RecordingAck, RideJournal } from "../../journal";
import { WORKOUT_VERSION_ID } from "../../journal/testing";
import { createProductRideController } from "../controller";
import { ACTIVE_RIDE_NOTIFICATION_COPY } from "../notification";
import { simulatedBle, SIM_TRAINER } from "../../ble/testing";
import type { TimerPort } from "../../session/timers";
import { hostRide, REAL_TIMERS, until } from "../testing";
import type { Clearance } from "../types";

const WRITES = 10_000;
const HARNESS_RIDE_SECONDS = 300;
const THREE_HOURS = 3 * 3600;

function quantiles(samples: number[]): { median: number; p99: number } {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]!;
  return { median: at(0.5), p99: at(0.99) };
}

const ms = (value: number) => `${value.toFixed(3)} ms`;

/** A journal that answers at once, so the figures are the controller's own. */
function quietJournal(): RideJournal {
  const ack: RecordingAck = { durableSeq: 0, durableActiveSecond: 0, stalled: null };
  return {
    start: async () => ({ ok: true, value: "0194a000-0000-7000-8000-00000000d001" }),
    record: async () => ack,
    checkpoint: async () => ({ ok: true, value: null }),
    seal: async () => ({ ok: false, failure: { kind: "sealed" } }),
    discard: async () => ({ ok: true, value: null }),
    recoverRecording: async () => ({ ok: true, value: null }),
    resume: async () => ({ ok: true, value: null }),
    entries: async () => ({ ok: true, value: [] }),
    ack: () => ack,
  };
}

/**
 * Attributes each set-target-power write to what ran last before it: a trainer notification or
 * the controller's clock.
 */
function writeCauses() {
  let cause: { kind: "notification" | "clock"; at: number } | null = null;
  const latencies: number[] = [];
  let clockWrites = 0;
  return {
    latencies,
    clockWrites: () => clockWrites,
    instrument: (ble: BleSession): BleSession => ({
      ...ble,
      subscribe: (listener) =>
        ble.subscribe((event) => {
          if (event.type === "trainer-telemetry") cause = { kind: "notification", at: performance.now() };
          listener(event);
        }),
    }),
    transport: (base: BleTransport): BleTransport => ({
      ...base,
      write: (id, service, characteristic, bytes) => {
        if (bytes[0] === SET_TARGET_POWER_OPCODE && cause !== null) {
          if (cause.kind === "notification") latencies.push(performance.now() - cause.at);
          else clockWrites += 1;
          cause = null;
        }
        return base.write(id, service, characteristic, bytes);
      },
    }),
    timers: (base: TimerPort): TimerPort => ({
      setTimeout: (callback, ms) =>
        base.setTimeout(() => {
          cause = { kind: "clock", at: performance.now() };
          callback();
        }, ms),
      clearTimeout: base.clearTimeout,
    }),
  };
}

/**
 * In process: the real Bluetooth session over a scripted transport (the FTMS simulator), on
 * virtual time, with a plan whose target changes every 2 s.
 */
async function notificationToWrite(): Promise<void> {
  const rows: SegmentRow[] = [];
  for (let i = 0; i < WRITES + 10; i += 1) rows.push([2, i % 2 === 0 ? 60 : 70]);
  const content = contentFromRows(WORKOUT_VERSION_ID, rows);
  const time = createVirtualTime({ monotonicStartMs: 1000 });
  const causes = writeCauses();
  const sim = simulatedBle({ time, devices: [SIM_TRAINER], wrap: causes.transport });
  const ble = causes.instrument(sim.session);
  const until = async (work: Promise<unknown>) => {
    let done = false;
    void work.finally(() => {
      done = true;
    });
    while (!done) await time.advance(50);
    await work;
  };
  await until(sim.session.connectTrainer(await sim.find("trainer"), "local"));
  const generation = sim.of("connection").at(-1)?.connectionGeneration ?? 1;
  const link = { label: "Bench trainer", connectionGeneration: generation };
  let clearance: Clearance | null = null;
  const controller = createProductRideController({
    session: {
      ble,
      runtime: { rideActive: async () => undefined, rideEnded: async () => undefined },
      getClearance: () => clearance,
      setClearance: (next) => {
        clearance = next;
      },
      getTrainerLink: () => link,
    },
    journal: quietJournal(),
    finalizer: { finalizePendingRide: async () => ({ kind: "none" }) },
    store: createCockpitStore(),
    now: time.now,
    wallNow: time.wallNow,
    // Without its clock the controller moves only on notifications, so each write has one.
    timers: { setTimeout: () => null, clearTimeout: () => undefined },
    notificationContent: () => ACTIVE_RIDE_NOTIFICATION_COPY.en,
  });
  clearance = {
    workoutVersionId: content.workoutVersionId,
    contentHash: content.contentHash,
    ftpRecordId: "0194a000-0000-7000-8000-00000000c001",
    ftpWatts: 250,
    assessment: false,
    firstTargetWatts: 150,
    trainer: { label: link.label, capabilities: sim.session.capabilities()!, connectionGeneration: generation },
    heartRateConnected: false,
    notification: "active",
    availableBytes: 1e9,
    clearedAtWallMs: time.wallNow(),
  };
  await until(controller.start(content));
  causes.latencies.length = 0;
  while (causes.latencies.length < WRITES && controller.engine()?.phase === "riding")
    await time.advance(1000);
  const { median, p99 } = quantiles(causes.latencies);
  console.log(
    `notification to control-point write, in process (scripted transport, ${causes.latencies.length} writes): median ${ms(median)}, p99 ${ms(p99)}`,
  );
  await until(controller.teardown());
}

function storeLateInLongRide(): void {
  const content = contentFromRows(WORKOUT_VERSION_ID, [
    [3600, 60],
    [3600, 70, 90],
    [3600, 75],
  ]);
  const created = createInitialEngineState({
    content,
    ftpWatts: 250,
    assessment: false,
    startedAtWallMs: 1_767_000_000_000,
    snapshotSchemaVersion: 1,
  });
  if (!created.ok) throw new Error("engine");
  let engine: EngineState = created.value;
  const step = (event: Parameters<typeof applyEngineEvent>[1]) => {
    const next = applyEngineEvent(engine, event);
    if (next.rejection !== undefined) throw new Error(next.rejection.message);
    engine = next.state;
    return next;
  };
  step({ kind: "trainerConnected", monotonicMs: 0, generation: 1 });
  step({ kind: "trainerControlGranted", monotonicMs: 0, generation: 1 });
  const started = startAfterPreflightCountdown(engine, 1000);
  engine = started.state;
  const store = createCockpitStore();
  store.setEngine(engine);
  const changes: number[] = [];
  const measureFrom = THREE_HOURS - 600;
  for (let s = 0; s < THREE_HOURS - 1; s += 1) {
    const t = 1000 + s * 1000;
    const sampled = step({
      kind: "trainerSample",
      monotonicMs: t + 500,
      connectionGeneration: 1,
      receiptMonotonicMs: t + 500,
      powerWatts: 180 + (s % 40),
      cadenceRpm: 90,
    });
    const advanced = step({ kind: "advanceTo", monotonicMs: t + 1000 });
    const begin = performance.now();
    store.batch(() => {
      store.apply(sampled);
      store.ingestTelemetry({
        kind: "trainer",
        connectionGeneration: 1,
        receiptMonotonicMs: t + 500,
        powerWatts: 180 + (s % 40),
      });
      store.apply(advanced);
      store.setNow(t + 1000);
    });
    selectCockpit({ screen: "ready", content, ftpWatts: 250, snapshot: store.getSnapshot(), cue: () => "" });
    if (s >= measureFrom) changes.push(performance.now() - begin);
  }
  const { median, p99 } = quantiles(changes);
  (globalThis as { gc?: () => void }).gc?.();
  const heap = process.memoryUsage().heapUsed / (1024 * 1024);
  console.log(
    `store change plus selectCockpit in the last 10 minutes of a 3-hour ride: median ${ms(median)}, p99 ${ms(p99)}; heap after ${heap.toFixed(1)} MiB`,
  );
}

/**
 * Through corvanta-harness: a 5-minute ramp whose target moves every second. A set-target-power
 * write counts when a trainer notification, not the controller's clock, was the last thing that
 * ran before it.
 */
/** Through corvanta-harness: a 5-minute ramp whose target moves every second, on real time. */
async function notificationToWriteThroughHarness(): Promise<void> {
  if (harnessPath() === null) {
    console.log("notification to control-point write through corvanta-harness: skipped (set CORVANTA_HARNESS)");
    return;
  }
  const rig = await startHostRig({ simulatedDevices: true });
  const causes = writeCauses();
  try {
    const w = await hostRide(rig, {
      instrument: causes.instrument,
      transport: causes.transport,
      controllerTimers: causes.timers(REAL_TIMERS),
    });
    const content = contentFromRows(WORKOUT_VERSION_ID, [[HARNESS_RIDE_SECONDS, 40, 160]]);
    await w.clear(content);
    await w.ride.start(content);
    await until(
      () => w.ride.engine()?.phase === "finalized",
      "the ramp's end",
      (HARNESS_RIDE_SECONDS + 30) * 1000,
    );
    await w.ride.settled();
    await w.session.teardown();
  } finally {
    await rig.stop();
  }
  const { median, p99 } = quantiles(causes.latencies);
  console.log(
    `notification to control-point write through corvanta-harness (${HARNESS_RIDE_SECONDS} s ramp, ${causes.latencies.length} writes; ${causes.clockWrites()} clock-started writes apart): median ${ms(median)}, p99 ${ms(p99)}`,
  );
}

await notificationToWrite();
storeLateInLongRide();
await notificationToWriteThroughHarness();
