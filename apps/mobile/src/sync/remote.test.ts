// @vitest-environment node
import { sha256Bytes } from "@corvanta/domain";
import { createClient } from "@supabase/supabase-js";
import { coreFetch, FAKE_PUBLISHABLE_KEY, FakeBackendCore } from "@corvanta/test-support";
import { describe, expect, it } from "vitest";

import { createSupabaseRideSyncRemote, type BackendClient } from "../backend";
import { NoSocket } from "../backend/testing";
import { planUpload, sameRideRow } from "./plan";
import { fitBytes, localRide, rideId, syncRig } from "./testing";

const URL_ = "https://testproject.supabase.co";
const DELETED = rideId(9);
const FIT = fitBytes(5);
const rides = [1, 2].map((n) =>
  localRide(n, { fit: { byteCount: FIT.length, sha256: sha256Bytes(FIT) } }),
);

type Fetch = (input: RequestInfo | URL, init?: RequestInit) => Promise<Response>;

/** A fetch that stops answering after n requests; a landed request reaches the backend first. */
function halting(
  fetch: Fetch,
  after: number | null,
  landed: boolean,
): { fetch: Fetch; count: () => number } {
  let calls = 0;
  return {
    count: () => calls,
    fetch: (input, init) => {
      calls += 1;
      if (after === null || calls <= after) return fetch(input, init);
      if (calls === after + 1 && landed) void fetch(input, init).catch(() => undefined);
      return new Promise(() => undefined);
    },
  };
}

async function world() {
  const core = new FakeBackendCore();
  const user = core.addUser("rider@example.com", "long password");
  const signedIn = await core.handle({
    method: "POST",
    path: "/auth/v1/token",
    query: "grant_type=password",
    headers: {},
    body: new TextEncoder().encode(
      JSON.stringify({ email: "rider@example.com", password: "long password" }),
    ),
  });
  const token = (signedIn.json as { access_token: string }).access_token;
  core.tables.get("ride_consents")!.push({ rider_id: user.id, state: "affirmed" });
  core.tables.get("rides")!.push({ id: DELETED, rider_id: user.id });
  core.objects.set(`${user.id}/${DELETED}.fit`, new Uint8Array([1]));
  const remoteOver = (fetch: Fetch) =>
    createSupabaseRideSyncRemote(
      createClient(URL_, FAKE_PUBLISHABLE_KEY, {
        accessToken: async () => token,
        global: { fetch },
        realtime: { transport: NoSocket as never },
      }) as BackendClient,
      { sha256Bytes },
    );
  return { core, user, remoteOver };
}

async function scenario(fetch: (base: Fetch) => Fetch) {
  const { core, user, remoteOver } = await world();
  const rig = await syncRig();
  rig.rides = rides;
  rig.fit = () => ({ kind: "intact", bytes: FIT });
  const entry = { rideId: DELETED, riderId: rig.partition.partitionId, state: "pending" } as const;
  expect((await rig.partition.pendingDeletions.upsert(entry)).ok).toBe(true);
  rig.session = {
    accountId: user.id,
    remote: remoteOver(fetch(coreFetch(core))),
    isCurrent: () => true,
  };
  return { rig, core, user, remoteOver };
}

/** The rider withdraws and affirms again, and a run goes; then a fresh queue with a working backend runs to idle. */
async function crashAndRecover(halt: { store?: number; requests?: number; landed?: boolean }) {
  const { rig, core, user, remoteOver } = await scenario(
    (base) => halting(base, halt.requests ?? null, halt.landed ?? false).fetch,
  );
  if (halt.store !== undefined) rig.env.store.haltAfterCalls(halt.store);
  void rig.queue.withdraw("en");
  void rig.queue.affirm("en");
  rig.queue.trigger("binding");
  for (let i = 0; i < 4; i++) await new Promise((resolve) => setTimeout(resolve, 0));
  await rig.time.settle();
  rig.env.store.resume();
  const doc = await rig.partition.rideSync.read();
  const expected =
    (doc.ok ? doc.value.consent.pending?.action : undefined) ?? core.consentOf(user.id);
  rig.session = { accountId: user.id, remote: remoteOver(coreFetch(core)), isCurrent: () => true };
  const queue = rig.restart();
  queue.trigger("binding");
  for (let i = 0; i < 6; i++) {
    await rig.time.settle();
    await queue.whenIdle();
    if (queue.getSnapshot().lastFailure === null) break;
    await rig.time.advance(1_800_000);
  }
  return { rig, core, user, expected };
}

function expectConverged({
  rig,
  core,
  user,
  expected,
}: Awaited<ReturnType<typeof crashAndRecover>>) {
  const snapshot = rig.queue.getSnapshot();
  expect(core.consentOf(user.id)).toBe(expected);
  expect(snapshot).toMatchObject({ consent: expected, lastFailure: null });
  const cloud = core.tables.get("rides")!;
  expect(cloud.some((row) => row.id === DELETED)).toBe(false);
  expect(core.objects.has(`${user.id}/${DELETED}.fit`)).toBe(false);
  const context = {
    accountId: user.id,
    isUploadableVersion: () => true,
    ftpRecords: rig.rides.length ? [FTP] : [],
    workoutOf: () => null,
  };
  for (const ride of rig.rides) {
    const rows = cloud.filter((row) => row.id === ride.rideId);
    if (expected !== "affirmed") {
      expect(snapshot.entries.get(ride.rideId)?.state).not.toBe("quarantined");
      continue;
    }
    const plan = planUpload(ride, context);
    expect(rows).toHaveLength(1);
    expect(plan.kind === "upload" && sameRideRow(rows[0], plan.ride)).toBe(true);
    expect(sha256Bytes(core.objects.get(`${user.id}/${ride.rideId}.fit`)!)).toBe(ride.fit.sha256);
    expect(snapshot.entries.get(ride.rideId)?.state).toBe("synced");
  }
}

const FTP = {
  id: rides[0]!.ftpRecordId,
  riderId: "0b7d3c1e-1111-4aaa-8bbb-000000000001",
  watts: 250,
  recordedAt: "2026-01-01T08:00:00.000Z",
  source: "manual" as const,
};

describe("the queue against the ride-sync remote and the fake backend", () => {
  it("uploads both rides with their files, deletes the cloud copy and keeps the last choice", async () => {
    const world = await crashAndRecover({});
    expect(world.expected).toBe("affirmed");
    expect(world.core.tables.get("rides")!.map((row) => row.id)).toEqual(
      rides.map((ride) => ride.rideId),
    );
    expect(world.core.tables.get("rides")![0]!.started_at).toBe(
      rides[0]!.startedAt.replace(".000Z", "+00:00"),
    );
    expectConverged(world);
  });

  it(
    "converges after a halt at every backend request, landed or not",
    { timeout: 120_000 },
    async () => {
      const clean = await scenario((base) => base);
      const counter = halting(coreFetch(clean.core), null, false);
      clean.rig.session = { ...clean.rig.session!, remote: clean.remoteOver(counter.fetch) };
      void clean.rig.queue.withdraw("en");
      void clean.rig.queue.affirm("en");
      clean.rig.queue.trigger("binding");
      await clean.rig.queue.whenIdle();
      const requests = counter.count();
      expect(requests).toBeGreaterThan(10);
      for (let after = 0; after <= requests; after++) {
        for (const landed of [false, true])
          expectConverged(await crashAndRecover({ requests: after, landed }));
      }
    },
  );

  it("converges after a halt at every store call", { timeout: 120_000 }, async () => {
    const clean = await scenario((base) => base);
    const before = clean.rig.env.store.calls.length;
    void clean.rig.queue.withdraw("en");
    void clean.rig.queue.affirm("en");
    clean.rig.queue.trigger("binding");
    await clean.rig.queue.whenIdle();
    const calls = clean.rig.env.store.calls.length - before;
    for (let after = 0; after <= calls; after++)
      expectConverged(await crashAndRecover({ store: after }));
  });
});
