// Prints what the sync queue costs against a scripted remote and a memory store: uploading 100
// one-hour rides, a run over 1,000 synced rides, and checking a three-hour FIT export.
// Run: npm run bench -w @corvanta/mobile
import { sha256Bytes } from "@corvanta/domain";
import { performance } from "node:perf_hooks";

import { downloadBackup, readBackup } from "../backups";
import { ACCOUNT, cloudRow, fitBytes, localRide, rideId, ridesTable, syncRig } from "../testing";

const percentile = (values: number[], p: number) =>
  [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))]!;

async function uploads(count: number) {
  const rig = await syncRig();
  rig.rides = Array.from({ length: count }, (_, i) => localRide(i));
  const perRide: number[] = [];
  let last = performance.now();
  rig.cloud.on("insertRide", async (row) => {
    rig.cloud.rides.set(row.id, { ...row });
    const now = performance.now();
    perRide.push(now - last);
    last = now;
    return { ok: true as const, value: "inserted" as const };
  });
  const started = performance.now();
  rig.queue.trigger("binding");
  await rig.time.settle();
  await rig.queue.whenIdle();
  const total = performance.now() - started;
  console.log(
    `upload ${count} rides: ${total.toFixed(0)} ms, per ride median ${percentile(perRide, 0.5).toFixed(1)} ms, p95 ${percentile(perRide, 0.95).toFixed(1)} ms, ${(rig.cloud.calls.length / count).toFixed(1)} requests per ride`,
  );
  return rig;
}

await uploads(100);
const synced = await uploads(1000);
const started = performance.now();
synced.queue.trigger("retry");
await synced.time.settle();
await synced.queue.whenIdle();
console.log(`a run over 1000 synced rides: ${(performance.now() - started).toFixed(0)} ms`);

const fit = fitBytes(3 * 3600);
const row = cloudRow(1, "2026-01-01T00:00:00Z", {
  file_byte_count: fit.length,
  file_sha256: sha256Bytes(fit),
});
const backup = readBackup(row, ACCOUNT);
if (!backup.ok) throw new Error(backup.failure.message);
const files = new Map([[`${ACCOUNT}/${rideId(1)}.fit`, fit]]);
const session = {
  accountId: ACCOUNT,
  client: ridesTable([row], files).client,
  isCurrent: () => true,
};
const checkStarted = performance.now();
const exported = await downloadBackup(session, backup.value, new AbortController().signal);
console.log(
  `3-hour export check (${fit.length} bytes, ${exported.ok ? "verified" : "refused"}): ${(performance.now() - checkStarted).toFixed(1)} ms`,
);
