// Figures of the AI features' device work: the largest design, a pull of 500 rows, the coach per
// cockpit update and per transcript delta, and the heap of a full welcome cache.
import { performance } from "node:perf_hooks";
import { sha256Text } from "@corvanta/domain";
import { buildGeneratedWorkout, GENERATED_WORKOUT_LIMITS } from "../generated/builder";
import { parseWorkoutRow, riderWorkoutRow } from "../generated/rows";
import { coachRig } from "./controllerRig";
import { createWelcomeCache, WELCOME_CACHE_CAPACITY } from "./cues";
import { readRideState } from "./rideRead";
import { cueSnapshot, rideView } from "./testing";

const idOf = (i: number) => `0190a000-0000-7000-8000-${i.toString(16).padStart(12, "0")}`;

function percentile(values: number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))]!;
}

function timed<T>(run: () => T): [T, number] {
  const start = performance.now();
  const value = run();
  return [value, performance.now() - start];
}

const L = GENERATED_WORKOUT_LIMITS;
const largest = {
  name: "n".repeat(L.nameLength),
  description: "d".repeat(L.descriptionLength),
  segments: Array.from({ length: L.segments }, (_, i) => ({
    durationSeconds: 21,
    startFtpPercent: 50 + (i % 9) * 10,
    endFtpPercent: 55 + (i % 7) * 10,
  })),
  timedInstructions: Array.from({ length: L.cues }, (_, i) => ({
    tickSeconds: i * 21,
    text: "c".repeat(L.cueLength),
  })),
};
const [built, buildMs] = timed(() =>
  buildGeneratedWorkout(largest, { id: idOf(1), sha256: sha256Text }),
);
if (!built.ok) throw new Error("the largest design does not build");
console.log(`largest design build: ${buildMs.toFixed(1)} ms`);

const rows = Array.from({ length: 500 }, (_, i) => {
  const design = {
    ...largest,
    segments: largest.segments.slice(0, 12),
    timedInstructions: largest.timedInstructions.slice(0, 6),
  };
  const workout = buildGeneratedWorkout(design, { id: idOf(i + 2), sha256: sha256Text });
  if (!workout.ok) throw new Error("row fixture does not build");
  return JSON.parse(
    JSON.stringify({
      ...riderWorkoutRow(workout.value, "acct"),
      created_at: "2026-12-27T12:00:00Z",
    }),
  );
});
const [parsed, pullMs] = timed(() => rows.map((row) => parseWorkoutRow(row, sha256Text)));
if (parsed.some((w) => w === null)) throw new Error("a pulled row was dropped");
console.log(`parse 500 pulled rows: ${pullMs.toFixed(1)} ms`);

const updates: number[] = [];
const snapshot = cueSnapshot();
const source = {
  enginePhase: () => "riding",
  view: () => rideView({ elapsedSeconds: updates.length % 240 }),
  content: () => snapshot.content,
  ftpWatts: () => 250,
};
const settings = { preferences: snapshot.preferences, summary: snapshot.summary };
const idle = coachRig();
await idle.startRide(true);
for (let i = 0; i < 2_000; i++) {
  const start = performance.now();
  readRideState(source, settings);
  idle.controller.notifyRideUpdated();
  updates.push(performance.now() - start);
}
console.log(
  `coach work per cockpit update: median ${(percentile(updates, 50) * 1000).toFixed(1)} µs, p99 ${(percentile(updates, 99) * 1000).toFixed(1)} µs`,
);

const talking = coachRig();
await talking.startRide(true);
await talking.listen();
const deltas: number[] = [];
const words = ["Tu ", "potencia ", "va ", "bien, ", "mantén ", "la ", "cadencia. "];
for (let i = 0; i < 150; i++) {
  const message = JSON.stringify({
    type: "session.output_transcript.delta",
    delta: words[i % words.length],
  });
  const start = performance.now();
  talking.transport().message(message);
  deltas.push(performance.now() - start);
}
if (talking.state().error !== null) throw new Error("the bench conversation was closed");
console.log(
  `coach work per transcript delta: median ${(percentile(deltas, 50) * 1000).toFixed(1)} µs, p99 ${(percentile(deltas, 99) * 1000).toFixed(1)} µs`,
);

const collect = (globalThis as { gc?: () => void }).gc;
collect?.();
const before = process.memoryUsage().heapUsed;
const cache = createWelcomeCache();
for (let i = 0; i < WELCOME_CACHE_CAPACITY; i++) {
  cache.set(`key-${i}`, {
    audioBase64: Buffer.alloc(360_000, i).toString("base64"),
    transcript: "t".repeat(600),
  });
}
collect?.();
const after = process.memoryUsage().heapUsed;
console.log(
  `full welcome cache (${cache.size} entries): ${((after - before) / 1024 / 1024).toFixed(1)} MiB heap${collect ? "" : " (no --expose-gc)"}`,
);
