import type { RideContent } from "../content/rideContent";
import { contentFromRows, type SegmentRow } from "../content/segmentRows";
import {
  applyEngineEvent,
  createInitialEngineState,
  startAfterPreflightCountdown,
} from "../engine/engine";
import type { EngineState } from "../engine/types";
import { createRideMetricsAccumulator } from "../metrics/accumulator";
import { restoreEngineSnapshot, serializeEngineSnapshot } from "../snapshot/snapshot";

const RIDE_SECONDS = 3 * 3600;

function threeHourWorkout(): RideContent {
  const rows: SegmentRow[] = [];
  for (let i = 0, tick = 0; tick < RIDE_SECONDS; i++) {
    const durationSeconds = Math.min([240, 60, 30, 180][i % 4]!, RIDE_SECONDS - tick);
    rows.push([durationSeconds, 55 + (i % 7) * 10, 60 + (i % 5) * 12]);
    tick += durationSeconds;
  }
  return contentFromRows("01900000-0000-7000-8000-0000000000b1", rows);
}

function initialState(content: RideContent): EngineState {
  const created = createInitialEngineState({
    content,
    ftpWatts: 250,
    assessment: false,
    startedAtWallMs: 0,
    snapshotSchemaVersion: 1,
  });
  if (!created.ok) throw new Error("initial state refused");
  return created.value;
}

function rideOnce(content: RideContent): { ms: number; state: EngineState; transitions: number } {
  let state = initialState(content);
  const apply = (event: Parameters<typeof applyEngineEvent>[1]) => {
    const t = applyEngineEvent(state, event);
    if (t.rejection !== undefined) throw new Error(`${event.kind}: ${t.rejection.message}`);
    state = t.state;
    for (const effect of t.effects)
      if (effect.kind === "metricsSample") metrics.addActiveSecond(effect);
  };
  const metrics = createRideMetricsAccumulator();
  apply({ kind: "trainerConnected", monotonicMs: 0, generation: 1 });
  apply({ kind: "trainerControlGranted", monotonicMs: 0, generation: 1 });
  apply({ kind: "hrConnected", monotonicMs: 0 });
  const begin = performance.now();
  const started = startAfterPreflightCountdown(state, 1000);
  if (started.rejection !== undefined) throw new Error(started.rejection.message);
  state = started.state;
  let transitions = 1;
  for (let t = 1125; state.phase !== "finalized"; t += 250) {
    apply({
      kind: "trainerSample",
      monotonicMs: t,
      connectionGeneration: 1,
      receiptMonotonicMs: t,
      powerWatts: 200 + (t % 7),
      cadenceRpm: 90,
    });
    if (t % 1000 === 125)
      apply({ kind: "hrSample", monotonicMs: t, receiptMonotonicMs: t, heartRateBpm: 140 });
    apply({ kind: "advanceTo", monotonicMs: t + 125 });
    transitions += t % 1000 === 125 ? 3 : 2;
  }
  metrics.snapshot();
  return { ms: performance.now() - begin, state, transitions };
}

const content = threeHourWorkout();
rideOnce(content);
const rides = 3;
let total = 0;
let transitions = 0;
for (let i = 0; i < rides; i++) {
  const r = rideOnce(content);
  total += r.ms;
  transitions = r.transitions;
}
const perRideSecondUs = ((total / rides) * 1000) / RIDE_SECONDS;
console.log(
  `engine: 3 h ride, 4 trainer samples and 4 advances per second, ${content.segments.length} segments`,
);
console.log(`  ${(total / rides).toFixed(1)} ms per ride, ${transitions} transitions`);
console.log(
  `  ${perRideSecondUs.toFixed(2)} us per ride second = ${(perRideSecondUs / 10_000).toFixed(4)} % of one core at real time`,
);

const initial = initialState(content);
const rounds = 200;
let serialiseMs = 0;
let restoreMs = 0;
let bytes = 0;
for (let i = 0; i < rounds; i++) {
  const a = performance.now();
  const text = JSON.stringify(serializeEngineSnapshot(initial));
  const b = performance.now();
  const restored = restoreEngineSnapshot(JSON.parse(text));
  const c = performance.now();
  if (!restored.ok) throw new Error("restore refused");
  serialiseMs += b - a;
  restoreMs += c - b;
  bytes = text.length;
}
console.log(`snapshot: ${content.segments.length}-segment content, ${bytes} characters`);
console.log(
  `  serialise ${((serialiseMs / rounds) * 1000).toFixed(0)} us, restore ${((restoreMs / rounds) * 1000).toFixed(0)} us`,
);
