// One journal-and-finalize run against the host's real store through its command-line runner.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { afterAll, beforeAll, expect, it } from "vitest";
import { sha256Bytes, sha256Text } from "@corvanta/domain";
import { validateFitFile } from "@corvanta/fit";
import {
  describeWith,
  memoryFileSystem,
  storeCli,
  testSources,
  type MemoryStore,
} from "@corvanta/test-support";
import { createPartition } from "../rider/partition";
import { partitionDirectory } from "../storage/layout";
import { createRideJournal } from "../journal";
import { PARTITION_ID, RELEASE, RideDriver, steadyContent } from "../journal/testing";
import { createRideFinalizer } from "./finalizer";
import { createRideFitFiles } from "./fitFiles";

function hostStore(binary: string, directory: string) {
  const child = spawn(binary, [directory], { stdio: ["pipe", "pipe", "inherit"] });
  const waiting: ((line: string) => void)[] = [];
  createInterface({ input: child.stdout! }).on("line", (line) => waiting.shift()?.(line));
  let chain: Promise<unknown> = Promise.resolve();
  const handle = (request: unknown): Promise<unknown> => {
    const run = chain.then(
      () =>
        new Promise<unknown>((resolve, reject) => {
          waiting.push((line) => {
            const answer = JSON.parse(line) as { ok?: unknown; err?: string };
            if ("ok" in answer) resolve(answer.ok);
            else reject(answer.err);
          });
          child.stdin!.write(`${JSON.stringify(request)}\n`);
        }),
    );
    chain = run.catch(() => undefined);
    return run;
  };
  return { handle, close: () => child.kill() };
}

describeWith("the host's store", storeCli(), (cli) => {
  let store: ReturnType<typeof hostStore> | null = null;
  let directory = "";
  beforeAll(() => {
    directory = mkdtempSync(join(tmpdir(), "corvanta-ride-"));
    store = hostStore(cli, directory);
  });
  afterAll(() => {
    store?.close();
    rmSync(directory, { recursive: true, force: true });
  });

  it("journals and finalizes a ride", async () => {
    const sources = testSources();
    const fileSystem = memoryFileSystem(store as unknown as MemoryStore);
    const deps = { fileSystem, random: sources.random, clock: sources.clock, sha256Text };
    await fileSystem.ensureDirectory(partitionDirectory(PARTITION_ID));
    const partition = createPartition(deps, PARTITION_ID, 1);
    const journalDeps = {
      partition,
      fileSystem,
      random: sources.random,
      clock: sources.clock,
      release: RELEASE,
    };
    const journal = createRideJournal(journalDeps);
    const driver = new RideDriver(journal, steadyContent(60));
    const started = await journal.start(driver.startInput());
    expect(started.ok).toBe(true);
    if (!started.ok) return;
    await driver.begin();
    await driver.ride(59);
    await driver.second();
    expect((await journal.seal("completed", driver.state, driver.wallMs)).ok).toBe(true);
    const fitFiles = createRideFitFiles({
      fileSystem,
      partitionId: PARTITION_ID,
      random: sources.random,
      clock: sources.clock,
      sha256Bytes,
    });
    const finalizer = createRideFinalizer({
      partition,
      journal: createRideJournal(journalDeps),
      fitFiles,
      rideActive: () => false,
      clock: sources.clock,
      sha256Bytes,
      onRidesChanged: () => undefined,
    });
    expect(await finalizer.finalizePendingRide(started.value)).toEqual({
      kind: "finalized",
      rideId: started.value,
      released: true,
    });
    const ride = await finalizer.findRide(started.value);
    const read = await fitFiles.read(ride!);
    expect(read.kind).toBe("intact");
    if (read.kind === "intact")
      expect(validateFitFile(read.bytes)).toMatchObject({ ok: true, value: { recordCount: 60 } });
    expect(await partition.recording.read()).toEqual({ ok: true, value: null });
  });
});
