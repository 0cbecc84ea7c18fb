// Prints what a three-hour ride costs: the journal's append per active second and each step of
// finalizing it. Run: npx vite-node apps/mobile/src/finalizer/bench/finalizeBench.ts
import { performance } from "node:perf_hooks";
import { sha256Bytes } from "@corvanta/domain";
import { createFitWriter, validateFitFile } from "@corvanta/fit";
import { parseJournalText } from "../../journal";
import {
  journalWorld,
  PARTITION_ID,
  RideDriver,
  steadyContent,
  worldFinalizer,
} from "../../journal/testing";
import { partitionDirectory } from "../../storage/layout";
import { replayIntoFitWriter } from "../replay";
import { summarize } from "../review";

const SECONDS = 3 * 3600;

function ms(value: number): string {
  return `${value.toFixed(1)} ms`;
}

async function main(): Promise<void> {
  const world = await journalWorld();
  const journal = world.journal();
  const driver = new RideDriver(journal, steadyContent(SECONDS));
  const started = await journal.start(driver.startInput());
  if (!started.ok) throw new Error("start failed");
  await driver.begin();

  const rideStart = performance.now();
  await driver.ride(SECONDS - 1);
  await driver.second();
  const rideMs = performance.now() - rideStart;
  const sealed = await journal.seal("completed", driver.state, driver.wallMs);
  if (!sealed.ok) throw new Error("seal failed");

  const journalPath = `${partitionDirectory(PARTITION_ID)}/recordings/${started.value}/journal.ndjson`;
  const text = await world.deps.fileSystem.readText(journalPath);

  let t = performance.now();
  const parsed = parseJournalText(text);
  const parseMs = performance.now() - t;

  t = performance.now();
  const writer = createFitWriter({
    startedAtWallMs: sealed.value.header.startedAtWallMs,
    ftpWatts: 250,
    sha256: sha256Bytes,
  });
  if (
    !writer.ok ||
    !replayIntoFitWriter(writer.value, parsed.lines, sealed.value.header.startedAtWallMs).ok
  ) {
    throw new Error("replay failed");
  }
  const fit = writer.value.finalize("completed");
  if (!fit.ok) throw new Error("encode failed");
  const encodeMs = performance.now() - t;

  t = performance.now();
  const summary = validateFitFile(fit.value.bytes);
  if (!summary.ok) throw new Error("validate failed");
  const validateMs = performance.now() - t;

  t = performance.now();
  summarize(driver.content, 250, parsed.lines);
  const reviewMs = performance.now() - t;

  const { finalizer } = worldFinalizer(world);
  t = performance.now();
  const outcome = await finalizer.finalizePendingRide(started.value);
  const finalizeMs = performance.now() - t;

  console.log(
    `three-hour ride: ${parsed.lines.length} journal lines, ${text.length} characters, ${fit.value.byteCount} FIT bytes`,
  );
  console.log(
    `journal append + checkpoint per active second: ${((rideMs * 1000) / SECONDS).toFixed(1)} us (${ms(rideMs)} for the ride, in-memory store)`,
  );
  console.log(`journal parse: ${ms(parseMs)}`);
  console.log(`FIT replay and encode: ${ms(encodeMs)}`);
  console.log(`FIT validate: ${ms(validateMs)}`);
  console.log(`review summary: ${ms(reviewMs)}`);
  console.log(`whole finalization (${outcome.kind}): ${ms(finalizeMs)}`);
}

void main();
