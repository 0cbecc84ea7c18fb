// Prints what the screens' pure work costs on a three-hour ride: the profile strip per cockpit change
// (1 Hz samples, 4 Hz telemetry), the results view and the analysis chart.
// Run: npx vite-node apps/mobile/src/screens/bench/screensBench.ts
import { performance } from "node:perf_hooks";
import { contentFromRows } from "@corvanta/domain";
import type { ReviewStats } from "../../finalizer/index";
import { getStrings } from "../../strings/index";
import { riddenBuckets, plannedStrip, stripScale, PROFILE_STRIP_BUCKETS } from "../ride/profile";
import { timelineCursorBucket } from "../../theme/index";
import { chartBars } from "../results/analysis";
import { resultFigures, resultsView } from "../results/view";
import { localRide, versionIdOf } from "../testing";

const SECONDS = 3 * 3600;

function summary(samples: number[]): string {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]!;
  return `median ${(at(0.5) * 1000).toFixed(1)} µs, p99 ${(at(0.99) * 1000).toFixed(1)} µs over ${samples.length}`;
}

function stripPerChange(): string {
  const rows = Array.from({ length: 36 }, (_, i) => [300, 55 + (i % 6) * 10] as const);
  const content = contentFromRows(versionIdOf(1), rows);
  const strip = plannedStrip(content);
  const ridden: (number | null)[] = [];
  const costs: number[] = [];
  let version = 0;
  let lastKey = "";
  let bars: (number | null)[] = [];
  for (let second = 0; second < SECONDS; second += 1) {
    ridden.push(200 + (second % 40));
    version += 1;
    for (let quarter = 0; quarter < 4; quarter += 1) {
      const start = performance.now();
      const cursor = timelineCursorBucket(second, strip.total, PROFILE_STRIP_BUCKETS);
      const key = `${version}#${cursor}`;
      if (key !== lastKey) {
        bars = riddenBuckets(ridden, version, 250, strip.total);
        lastKey = key;
      }
      stripScale(strip, bars, second);
      costs.push(performance.now() - start);
    }
  }
  return summary(costs);
}

function resultsRender(): string {
  const strings = getStrings("en");
  const ride = localRide({
    activeSeconds: SECONDS,
    plannedSeconds: SECONDS,
    elapsedSeconds: SECONDS,
  });
  const trace: ReviewStats[] = Array.from({ length: SECONDS / 10 }, (_, i) => ({
    start: i * 10,
    duration: 10,
    active: 10,
    valid: 10,
    matched: 8,
    target: 200,
    watts: 190 + (i % 30),
    rpm: 90,
    bpm: 140,
  }));
  const costs: number[] = [];
  for (let run = 0; run < 200; run += 1) {
    const start = performance.now();
    resultFigures(resultsView(ride, strings, "Three hours", "en", "UTC").tiles);
    chartBars(trace, "watts", 1000, { start: 3600, end: 3900 });
    costs.push(performance.now() - start);
  }
  return summary(costs);
}

console.log(`profile strip per cockpit change, 3 h at 4 Hz: ${stripPerChange()}`);
console.log(`results view and chart of a 3 h ride: ${resultsRender()}`);
