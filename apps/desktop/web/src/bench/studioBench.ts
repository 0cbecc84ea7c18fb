// Prints what opening the studio's plan, progress or coach sheet costs with 1,000 rides: every
// review read through the host's store and digested, with time and heap.
// Run: CORVANTA_HARNESS=… npm run bench:program -w @corvanta/mobile
import { performance } from "node:perf_hooks";
import { reviewKey } from "@corvanta/mobile/finalizer";
import { createRiderStore } from "@corvanta/mobile/rider";
import { readReviewDigests } from "@corvanta/mobile/screens/studio";
import { harnessPath, startHostRig } from "../../../../../test-support/src/hostRig";
import { createNativeLocalStoreDependencies } from "../ports/localStore";

const RIDES = 1_000;
const mb = (bytes: number) => `${bytes < 0 ? "" : "+"}${(bytes / 1_048_576).toFixed(1)} MB`;
const stats = (start: number, n: number) => ({
  start,
  duration: 10,
  active: 10,
  valid: 10,
  matched: n % 10,
  target: 200,
  watts: 201,
  rpm: 90,
  bpm: 140,
});

/** The review of an hour's ride as the finalizer writes it: 360 trace buckets, 12 intervals. */
function review(i: number) {
  return {
    rpe: 1 + (i % 10),
    note: "Legs felt good after the second block.",
    summary: {
      intervals: Array.from({ length: 12 }, (_, k) => stats(k * 300, k)),
      trace: Array.from({ length: 360 }, (_, k) => stats(k * 10, k)),
      best: [5, 15, 30, 60, 120, 180, 300, 600, 900, 1200, 1800, 2700, 3600].map((seconds) => ({
        seconds,
        start: 0,
        watts: 400 - seconds / 20,
      })),
      changes: Array.from({ length: 20 }, (_, k) => ({
        tick: k * 180,
        intensity: 100,
        target: 200,
        erg: 1,
      })),
      zones: [300, 900, 1200, 800, 300, 100, 0],
      drift: 2.5,
      valid: 3600,
      matched: 3300,
    },
  };
}

if (harnessPath() === null) {
  console.log("the hub's 1,000 reviews through corvanta-harness: skipped (set CORVANTA_HARNESS)");
} else {
  const rig = await startHostRig();
  try {
    const state = await createRiderStore().initRiderStore(
      createNativeLocalStoreDependencies(rig.invoke),
    );
    if (state.kind !== "ready") throw new Error(`rider store ${state.kind}`);
    const partition = state.partition;
    const rides = Array.from({ length: RIDES }, (_, i) => ({
      rideId: `01890a5d-ac96-7aaa-8bcc-${String(i).padStart(12, "0")}`,
      workoutVersionId: "01890a5d-ac96-7bbb-8bcc-000000000001",
      startedAt: new Date(Date.UTC(2024, 0, 1) + i * 8 * 3_600_000).toISOString(),
      activeSeconds: 3600,
      plannedSeconds: 3600,
      ftpWatts: 250,
      tss: 60,
    }));
    let started = performance.now();
    for (const [i, ride] of rides.entries()) {
      const written = await partition.documents.write(reviewKey(ride.rideId), review(i));
      if (!written.ok) throw new Error(`review ${i} not written`);
    }
    console.log(
      `write ${RIDES} reviews through the host: ${(performance.now() - started).toFixed(0)} ms`,
    );
    for (const label of ["first opening", "second opening"]) {
      globalThis.gc?.();
      const before = process.memoryUsage().heapUsed;
      started = performance.now();
      const read = await readReviewDigests(partition, rides);
      const elapsed = performance.now() - started;
      const grown = process.memoryUsage().heapUsed - before;
      globalThis.gc?.();
      const kept = process.memoryUsage().heapUsed - before;
      console.log(
        `hub ${label}, ${read.map.size} reviews${read.missing ? " (some missing)" : ""}: ${elapsed.toFixed(0)} ms, heap ${mb(grown)} while reading, ${mb(kept)} kept`,
      );
    }
  } finally {
    await rig.stop();
  }
}
