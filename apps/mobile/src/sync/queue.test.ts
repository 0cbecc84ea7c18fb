// @vitest-environment node
import { describe, expect, it } from "vitest";

import type { RemoteResult, StoredConsent } from "../backend";
import { documentPath } from "../storage/layout";
import { backoffDelay } from "./queue";
import { ACCOUNT, localRide, rideId, syncRig, type SyncRig } from "./testing";

const okv = <const T>(value: T) => ({ ok: true as const, value });
const transient = { ok: false as const, failure: "transient" as const };

async function settled(rig: SyncRig): Promise<void> {
  await rig.time.settle();
  await rig.queue.whenIdle();
}

async function document(rig: SyncRig) {
  const read = await rig.partition.rideSync.read();
  if (!read.ok) throw new Error(read.failure.kind);
  return read.value;
}

/** A promise answered from outside. */
function later<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

describe("a run of the sync queue", () => {
  it("uploads each eligible ride once, leaves the others local and schedules nothing", async () => {
    const rig = await syncRig();
    rig.rides = [localRide(1), localRide(2), localRide(3, { averagePowerWatts: null })];
    rig.queue.trigger("binding");
    await settled(rig);
    const snap = rig.queue.getSnapshot();
    expect([...snap.entries.values()].map((e) => [e.rideId, e.state])).toEqual([
      [rideId(1), "synced"],
      [rideId(2), "synced"],
    ]);
    expect(snap).toMatchObject({
      consent: "affirmed",
      consentCheck: "done",
      lastFailure: null,
      running: false,
      holdGate: false,
    });
    expect([...rig.cloud.rides.keys()]).toEqual([rideId(1), rideId(2)]);
    expect((await document(rig)).rides.map((e) => e.rideId)).toEqual([rideId(1), rideId(2)]);
    rig.queue.trigger("finalized");
    await settled(rig);
    expect(rig.cloud.count("insertRide")).toBe(2);
    expect(rig.time.pending()).toBe(0);
  });

  it("backs a failing ride off 30, 60 and 120 s, and a retry sends it at once", async () => {
    const rig = await syncRig();
    rig.rides = [localRide(1)];
    rig.cloud.on("insertRide", async () => transient);
    rig.queue.trigger("binding");
    await settled(rig);
    expect(rig.cloud.count("insertRide")).toBe(1);
    expect(rig.queue.getSnapshot().lastFailure).toBe("transient");
    for (const wait of [30_000, 60_000, 120_000]) {
      const before = rig.cloud.count("insertRide");
      await rig.time.advance(wait - 1);
      await settled(rig);
      expect(rig.cloud.count("insertRide")).toBe(before);
      await rig.time.advance(1);
      await settled(rig);
      expect(rig.cloud.count("insertRide")).toBe(before + 1);
    }
    rig.queue.trigger("finalized");
    await settled(rig);
    const deferred = rig.cloud.count("insertRide");
    expect(rig.queue.getSnapshot().lastFailure).toBe("transient");
    rig.queue.trigger("retry");
    await settled(rig);
    expect(rig.cloud.count("insertRide")).toBe(deferred + 1);
  });

  it.each([
    [1, 30_000],
    [2, 60_000],
    [3, 120_000],
    [6, 960_000],
    [7, 1_800_000],
    [40, 1_800_000],
  ])("delays the retry after %i failures by %i ms", (failures, ms) => {
    expect(backoffDelay(failures)).toBe(ms);
  });

  it("ends at once on an expired session and tries again on the next binding", async () => {
    const rig = await syncRig();
    rig.rides = [localRide(1)];
    rig.cloud.queue("readConsent", { ok: false, failure: "session" });
    rig.queue.trigger("binding");
    await settled(rig);
    expect(rig.queue.getSnapshot()).toMatchObject({
      lastFailure: "session",
      consentCheck: "failed",
    });
    expect(rig.cloud.count("rideExists")).toBe(0);
    rig.queue.trigger("binding");
    await settled(rig);
    expect(rig.queue.getSnapshot().entries.get(rideId(1))?.state).toBe("synced");
  });

  it("ends the run on a consent refusal from storage", async () => {
    const rig = await syncRig();
    rig.rides = [localRide(1), localRide(2)];
    rig.cloud.queue("uploadFit", okv("refused"));
    rig.cloud.queue("attest", okv("object_not_found"));
    rig.cloud.queue("readConsent", okv("affirmed"), okv("none"));
    rig.queue.trigger("binding");
    await settled(rig);
    expect(rig.queue.getSnapshot().lastFailure).toBe("consent");
    expect(rig.cloud.count("insertFtp")).toBe(1);
  });

  it("deletes the cloud copies of deleted rides before uploading", async () => {
    const rig = await syncRig();
    rig.cloud.rides.set(rideId(9), { id: rideId(9) });
    const entry = {
      rideId: rideId(9),
      riderId: rig.partition.partitionId,
      state: "pending",
    } as const;
    expect((await rig.partition.pendingDeletions.upsert(entry)).ok).toBe(true);
    rig.rides = [localRide(1)];
    rig.queue.trigger("binding");
    await settled(rig);
    expect(rig.cloud.calls.filter(([op]) => op === "deleteFit" || op === "deleteRide")).toEqual([
      ["deleteFit", `${ACCOUNT}/${rideId(9)}.fit`],
      ["deleteRide", rideId(9)],
    ]);
    expect(await rig.partition.pendingDeletions.list()).toEqual({
      ok: true,
      value: [{ rideId: rideId(9), riderId: rig.partition.partitionId, state: "verified_gone" }],
    });
    expect(rig.cloud.rides.has(rideId(9))).toBe(false);
    expect(rig.cloud.rides.has(rideId(1))).toBe(true);
  });

  it("replaces a corrupt document with a declined one and uploads nothing", async () => {
    const rig = await syncRig();
    rig.rides = [localRide(1)];
    await rig.env.deps.fileSystem.writeText(
      documentPath(rig.partition.partitionId, "ride-sync"),
      "{ damaged",
    );
    rig.queue.trigger("binding");
    await settled(rig);
    expect(rig.queue.getSnapshot()).toMatchObject({ document: "ready", declined: true });
    expect((await document(rig)).consent.declinedAt).toBe(
      new Date(rig.time.wallNow()).toISOString(),
    );
    expect(rig.cloud.count("insertRide")).toBe(0);
    expect(rig.queue.getSnapshot().absent.has(rideId(1))).toBe(true);
  });

  it("holds the gate for a new binding until the consent check ends, 3 s at most", async () => {
    const rig = await syncRig();
    const answer = later<RemoteResult<StoredConsent>>();
    rig.cloud.on("readConsent", () => answer.promise);
    rig.queue.trigger("binding");
    await rig.time.settle();
    expect(rig.queue.getSnapshot().holdGate).toBe(true);
    await rig.time.advance(3_000);
    expect(rig.queue.getSnapshot().holdGate).toBe(false);
    answer.resolve(okv("none"));
    await settled(rig);
    expect(rig.queue.getSnapshot()).toMatchObject({ consent: "none", holdGate: false });
  });
});

describe("the rider's cloud choice", () => {
  it("affirms with a full receipt and uploads after it is recorded", async () => {
    const rig = await syncRig();
    rig.cloud.consent = "none";
    rig.rides = [localRide(1)];
    rig.queue.trigger("binding");
    await settled(rig);
    expect(rig.cloud.count("insertRide")).toBe(0);
    expect(await rig.queue.affirm("es-MX")).toBe("recorded");
    await settled(rig);
    const [, body] = rig.cloud.calls.find(([op]) => op === "recordConsent")!;
    expect(body).toEqual({
      receiptId: expect.stringMatching(/^[0-9a-f]{8}-[0-9a-f]{4}-7/),
      action: "affirmed",
      policyVersion: "ride-cloud-v1",
      locale: "es-MX",
      clientRelease: "1.15.1",
      platform: "macos",
    });
    expect(rig.queue.getSnapshot()).toMatchObject({
      consent: "affirmed",
      choice: "idle",
      pending: null,
    });
    expect(rig.cloud.rides.has(rideId(1))).toBe(true);
    expect((await document(rig)).consent).toEqual({});
  });

  it("keeps a receipt that could not be sent and sends it on a later run", async () => {
    const rig = await syncRig();
    rig.cloud.consent = "none";
    rig.cloud.queue("recordConsent", transient);
    expect(await rig.queue.affirm("en")).toBe("pending");
    expect(rig.queue.getSnapshot()).toMatchObject({ choice: "pending", pending: "affirmed" });
    const receipt = (await document(rig)).consent.pending!;
    await rig.time.advance(30_000);
    await settled(rig);
    const sent = rig.cloud.calls
      .filter(([op]) => op === "recordConsent")
      .map(([, b]) => (b as { receiptId: string }).receiptId);
    expect(sent).toEqual([receipt.receiptId, receipt.receiptId]);
    expect(rig.queue.getSnapshot()).toMatchObject({
      consent: "affirmed",
      choice: "idle",
      pending: null,
    });
  });

  it("turns not now over a pending affirmation into a withdrawal receipt", async () => {
    const rig = await syncRig();
    rig.cloud.consent = "none";
    rig.cloud.queue("recordConsent", transient);
    await rig.queue.affirm("en");
    rig.cloud.queue("recordConsent", transient);
    await rig.queue.decline();
    const doc = await document(rig);
    expect(doc.consent.pending).toMatchObject({ action: "withdrawn", locale: "en" });
    expect(doc.consent.declinedAt).toBeDefined();
    expect(rig.queue.getSnapshot()).toMatchObject({
      declined: true,
      pending: "withdrawn",
      choice: "idle",
    });
    await settled(rig);
    await rig.time.advance(60_000);
    await settled(rig);
    expect(rig.cloud.consent).toBe("withdrawn");
    expect((await document(rig)).consent).toEqual({ declinedAt: doc.consent.declinedAt });
  });

  it.each<[string, number, string]>([
    ["replaces a receipt id answered conflict once", 1, "recorded"],
    ["gives up after two conflicts", 2, "failed"],
  ])("%s", async (_, conflicts, result) => {
    const rig = await syncRig();
    for (let i = 0; i < conflicts; i++) rig.cloud.queue("recordConsent", okv("conflict"));
    expect(await rig.queue.withdraw("en")).toBe(result);
    const ids = rig.cloud.calls
      .filter(([op]) => op === "recordConsent")
      .map(([, b]) => (b as { receiptId: string }).receiptId);
    expect(new Set(ids).size).toBe(2);
    expect(rig.queue.getSnapshot().choice).toBe(result === "recorded" ? "idle" : "failed");
  });

  it("drops a receipt answered reauth; a dropped withdrawal leaves uploads off", async () => {
    const rig = await syncRig();
    rig.rides = [localRide(1)];
    rig.cloud.queue("recordConsent", okv("reauth"));
    expect(await rig.queue.withdraw("en")).toBe("session");
    expect(rig.queue.getSnapshot()).toMatchObject({
      choice: "session",
      pending: null,
      declined: true,
    });
    expect((await document(rig)).consent.declinedAt).toBeDefined();
    rig.queue.trigger("binding");
    expect(rig.queue.getSnapshot().choice).toBe("idle");
    await settled(rig);
    expect(rig.cloud.count("insertRide")).toBe(0);
  });

  it("answers session without a bound session", async () => {
    const rig = await syncRig();
    rig.session = null;
    expect(await rig.queue.affirm("en")).toBe("session");
    expect(rig.queue.getSnapshot().choice).toBe("session");
  });

  it("stops an upload loop at the next ride when a choice is made", async () => {
    const rig = await syncRig();
    rig.rides = [localRide(1), localRide(2), localRide(3)];
    let choice: Promise<unknown> | null = null;
    rig.cloud.on("insertFtp", async () => {
      choice ??= rig.queue.withdraw("en");
      return okv("inserted");
    });
    rig.queue.trigger("binding");
    await settled(rig);
    expect(await choice).toBe("recorded");
    await settled(rig);
    expect([...rig.cloud.rides.keys()]).toEqual([rideId(1)]);
    expect(rig.queue.getSnapshot().consent).toBe("withdrawn");
  });

  it("ignores a consent check that answers after a newer one", async () => {
    const rig = await syncRig();
    const slow = later<RemoteResult<StoredConsent>>();
    rig.cloud.on("readConsent", () => slow.promise);
    const first = rig.queue.refreshConsent();
    rig.cloud.on("readConsent", async () => okv("affirmed"));
    await rig.queue.refreshConsent();
    expect(rig.queue.getSnapshot().consent).toBe("affirmed");
    slow.resolve(okv("none"));
    await first;
    expect(rig.queue.getSnapshot()).toMatchObject({ consent: "affirmed", consentCheck: "done" });
  });

  it("reconciles a withdrawn rider's rides against the cloud without uploading", async () => {
    const rig = await syncRig();
    rig.cloud.consent = "withdrawn";
    rig.rides = [localRide(1), localRide(2)];
    const planned = { ...localRide(1) };
    rig.cloud.on("rideExists", async (id) =>
      okv(id === planned.rideId ? { exists: true, row: { id, tss: 1 } } : { exists: false }),
    );
    rig.queue.trigger("binding");
    await settled(rig);
    const snap = rig.queue.getSnapshot();
    expect(snap.entries.get(rideId(1))).toMatchObject({ state: "quarantined", reason: "rejected" });
    expect([...snap.absent]).toEqual([rideId(2)]);
    expect(rig.cloud.count("insertRide")).toBe(0);
  });
});
