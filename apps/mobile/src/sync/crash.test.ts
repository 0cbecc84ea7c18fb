// @vitest-environment node
import { describe, expect, it } from "vitest";

import type { RideSyncRemote } from "../backend";
import { planUpload, sameRideRow } from "./plan";
import { ACCOUNT, FTP_RECORD, localRide, rideId, syncRig, VERSION, type SyncRig } from "./testing";

const DELETED = rideId(9);

async function scenario(): Promise<SyncRig> {
  const rig = await syncRig();
  rig.rides = [localRide(1), localRide(2)];
  rig.cloud.rides.set(DELETED, { id: DELETED });
  const entry = { rideId: DELETED, riderId: rig.partition.partitionId, state: "pending" } as const;
  expect((await rig.partition.pendingDeletions.upsert(entry)).ok).toBe(true);
  return rig;
}

type Halt = { kind: "store"; after: number } | { kind: "remote"; after: number; landed: boolean };

/** A remote that stops answering at its n-th call; a landed call takes effect first. */
function halting(remote: RideSyncRemote, after: number, landed: boolean): RideSyncRemote {
  let calls = 0;
  return Object.fromEntries(
    Object.entries(remote).map(([op, run]) => [
      op,
      (...args: unknown[]) => {
        calls += 1;
        if (calls <= after) return (run as (...a: unknown[]) => Promise<unknown>)(...args);
        if (calls === after + 1 && landed)
          void (run as (...a: unknown[]) => Promise<unknown>)(...args);
        return new Promise(() => undefined);
      },
    ]),
  ) as unknown as RideSyncRemote;
}

/** Runs the scenario until the halt, abandons the queue, then runs a fresh one to idle. */
async function crashAndRecover(halt: Halt | null): Promise<SyncRig> {
  const rig = await scenario();
  const healthy = rig.session!;
  if (halt?.kind === "store") rig.env.store.haltAfterCalls(halt.after);
  if (halt?.kind === "remote")
    rig.session = { ...healthy, remote: halting(healthy.remote, halt.after, halt.landed) };
  rig.queue.trigger("binding");
  await rig.time.settle();
  await rig.time.settle();
  rig.env.store.resume();
  rig.session = healthy;
  const queue = rig.restart();
  queue.trigger("binding");
  for (
    let i = 0;
    i < 8 && (queue.getSnapshot().lastFailure !== null || queue.getSnapshot().running);
    i++
  ) {
    await rig.time.settle();
    await queue.whenIdle();
    if (queue.getSnapshot().lastFailure !== null) await rig.time.advance(1_800_000);
  }
  await queue.whenIdle();
  return rig;
}

async function expectConverged(rig: SyncRig): Promise<void> {
  const context = {
    accountId: ACCOUNT,
    isUploadableVersion: (id: string) => id === VERSION,
    ftpRecords: [FTP_RECORD],
    workoutOf: () => null,
  };
  for (const ride of rig.rides) {
    const plan = planUpload(ride, context);
    if (plan.kind !== "upload") throw new Error("fixture");
    expect(sameRideRow(rig.cloud.rides.get(ride.rideId), plan.ride)).toBe(true);
    expect(rig.queue.getSnapshot().entries.get(ride.rideId)?.state).toBe("synced");
  }
  expect(rig.cloud.rides.has(DELETED)).toBe(false);
  expect(await rig.partition.pendingDeletions.list()).toMatchObject({
    ok: true,
    value: [{ rideId: DELETED, state: "verified_gone" }],
  });
  expect(rig.queue.getSnapshot()).toMatchObject({ consent: "affirmed", lastFailure: null });
}

describe("crashes and faults", () => {
  it("converges at every halt of a store call or a backend request, landed or not", async () => {
    const clean = await scenario();
    const storeBefore = clean.env.store.calls.length;
    clean.queue.trigger("binding");
    await clean.time.settle();
    await clean.queue.whenIdle();
    await expectConverged(clean);
    const storeCalls = clean.env.store.calls.length - storeBefore;
    const remoteCalls = clean.cloud.calls.length;
    expect(storeCalls).toBeGreaterThan(5);
    expect(remoteCalls).toBeGreaterThan(8);
    for (let after = 0; after <= storeCalls; after++)
      await expectConverged(await crashAndRecover({ kind: "store", after }));
    for (let after = 0; after <= remoteCalls; after++) {
      for (const landed of [false, true])
        await expectConverged(await crashAndRecover({ kind: "remote", after, landed }));
    }
  });

  it("converges after one transient failure at any request", async () => {
    const clean = await scenario();
    clean.queue.trigger("binding");
    await clean.time.settle();
    await clean.queue.whenIdle();
    const total = clean.cloud.calls.length;
    for (let at = 0; at < total; at++) {
      const rig = await scenario();
      const remote = rig.session!.remote;
      let calls = 0;
      rig.session = {
        ...rig.session!,
        remote: Object.fromEntries(
          Object.entries(remote).map(([op, run]) => [
            op,
            (...args: unknown[]) =>
              calls++ === at && op !== "settled"
                ? Promise.resolve({ ok: false, failure: "transient" })
                : (run as (...a: unknown[]) => Promise<unknown>)(...args),
          ]),
        ) as unknown as RideSyncRemote,
      };
      rig.queue.trigger("binding");
      for (let i = 0; i < 6; i++) {
        await rig.time.settle();
        await rig.queue.whenIdle();
        if (rig.queue.getSnapshot().lastFailure === null) break;
        await rig.time.advance(1_800_000);
      }
      await expectConverged(rig);
    }
  });
});
