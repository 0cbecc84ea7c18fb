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
import { SET_TARGET_POWER_OPCODE, type ControlCommand, type ControlOutcome } from "@corvanta/ftms";
import { createVirtualTime } from "@corvanta/test-support";
import type { BleSessionEvent } from "../../ble/types";
import { createCockpitStore } from "../../cockpit/store";
import { selectCockpit } from "../../cockpit/view";
import type { RecordingAck, RideJournal } from "../../journal";
import { WORKOUT_VERSION_ID } from "../../journal/testing";
import { createProductRideController, type RideBle } from "../controller";
import { ACTIVE_RIDE_NOTIFICATION_COPY } from "../notification";
import { scriptedCapabilities } from "../testing";
import type { Clearance } from "../types";

const WRITES = 10_000;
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

async function notificationToWrite(): Promise<void> {
  const rows: SegmentRow[] = [];
  for (let i = 0; i < WRITES + 10; i += 1) rows.push([2, i % 2 === 0 ? 60 : 70]);
  const content = contentFromRows(WORKOUT_VERSION_ID, rows);
  const time = createVirtualTime({ monotonicStartMs: 1000 });
  const listeners = new Set<(event: BleSessionEvent) => void>();
  let notifiedAt = 0;
  const latencies: number[] = [];
  const state = { adapter: "powered-on", trainer: "ready", heartRate: "idle", scan: null } as const;
  const capabilities = scriptedCapabilities();
  const ble: RideBle = {
    state: () => state,
    capabilities: () => capabilities,
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    submitControl: async (command: ControlCommand): Promise<ControlOutcome> => {
      if (command.opcode === SET_TARGET_POWER_OPCODE) latencies.push(performance.now() - notifiedAt);
      return { kind: "indication", requestOpcode: command.opcode, result: "success" };
    },
    disconnectTrainer: async () => undefined,
  };
  const link = { label: "Bench trainer", connectionGeneration: 1 };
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
    timers: { setTimeout: () => null, clearTimeout: () => undefined },
    notificationContent: () => ACTIVE_RIDE_NOTIFICATION_COPY.en,
  });
  const emit = (event: BleSessionEvent) => {
    for (const listener of listeners) listener(event);
  };
  const first = createInitialEngineState({
    content,
    ftpWatts: 250,
    assessment: false,
    startedAtWallMs: time.wallNow(),
    snapshotSchemaVersion: 1,
  });
  if (!first.ok) throw new Error("content");
  clearance = {
    workoutVersionId: content.workoutVersionId,
    contentHash: content.contentHash,
    ftpRecordId: "0194a000-0000-7000-8000-00000000c001",
    ftpWatts: 250,
    assessment: false,
    firstTargetWatts: 150,
    trainer: { label: link.label, capabilities, connectionGeneration: 1 },
    heartRateConnected: false,
    notification: "active",
    availableBytes: 1e9,
    clearedAtWallMs: time.wallNow(),
  };
  await controller.start(content);
  latencies.length = 0;
  while (latencies.length < WRITES) {
    await time.advance(1000);
    notifiedAt = performance.now();
    emit({
      type: "trainer-telemetry",
      value: { powerWatts: 160, cadenceRpm: 90 },
      receiptMonotonicMs: time.now(),
      connectionGeneration: 1,
    });
    await controller.settled();
  }
  const { median, p99 } = quantiles(latencies);
  console.log(
    `notification to control-point write, in process (scripted session, ${latencies.length} writes): median ${ms(median)}, p99 ${ms(p99)}`,
  );
  await controller.teardown();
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

await notificationToWrite();
storeLateInLongRide();
