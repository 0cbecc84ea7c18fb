import { describe, expect, it } from "vitest";
import { memoryLocalStore } from "@corvanta/test-support";
import type { RideRecording } from "@corvanta/domain";
import { openLocalStore } from "../storage/open";
import type { LocalStoreDependencies } from "../storage/ports";
import { createRiderStore } from "./riderStore";
import { getCurrentFtp } from "./currentFtp";
import type { LocalRide } from "./schemas";

const RIDE_ID = "01890a5d-ac96-7aaa-8bcc-b302099a8057";
const VERSION_ID = "01890a5d-ac96-7bbb-8bcc-b302099a8057";
const FTP_ID = "01890a5d-ac96-7ccc-8bcc-b302099a8057";
const DIGEST = "a".repeat(64);

async function openPartition(deps: LocalStoreDependencies) {
  const opened = await openLocalStore(deps);
  if (!opened.ok) throw new Error(JSON.stringify(opened.failure));
  return opened.partition;
}

function localRide(sha256: string): LocalRide {
  return {
    rideId: RIDE_ID,
    workoutVersionId: VERSION_ID,
    contentHash: DIGEST,
    ftpRecordId: FTP_ID,
    ftpWatts: 250,
    intensityPercent: 100,
    outcome: "completed",
    startedAt: "2026-12-27T10:00:00.000Z",
    endedAt: "2026-12-27T11:00:00.000Z",
    plannedSeconds: 3600,
    activeSeconds: 3600,
    elapsedSeconds: 3600,
    completionRatio: 1,
    averagePowerWatts: 200,
    normalizedPowerWatts: 210,
    maxPowerWatts: 400,
    kilojoules: 720,
    intensityFactor: 0.84,
    tss: 70,
    averageCadenceRpm: 90,
    maxCadenceRpm: 110,
    averageHeartRateBpm: null,
    maxHeartRateBpm: null,
    ftpSuggestion: null,
    fit: { byteCount: 1024, sha256 },
    finalizedAt: "2026-12-27T11:00:01.000Z",
  };
}

describe("partition repositories", () => {
  it("refuses a stale or foreign profile revision", async () => {
    const { deps } = memoryLocalStore();
    const partition = await openPartition(deps);
    const profile = {
      accountId: partition.partitionId,
      currentFtpRecordId: null,
      unitSystem: "metric",
      interfaceLocale: "en",
      profileRevision: 1,
    } as const;
    expect((await partition.profile.write(profile)).ok).toBe(true);
    const conflict = { ok: false, failure: { kind: "conflict", document: "profile" } };
    expect(await partition.profile.write(profile)).toEqual(conflict);
    expect(
      await partition.profile.write({ ...profile, profileRevision: 2, accountId: RIDE_ID }),
    ).toEqual(conflict);
    expect((await partition.profile.write({ ...profile, profileRevision: 2 })).ok).toBe(true);
  });

  it("appends a ride once: the same FIT file succeeds, another is a conflict", async () => {
    const { deps } = memoryLocalStore();
    const partition = await openPartition(deps);
    expect((await partition.rides.append(localRide(DIGEST))).ok).toBe(true);
    expect((await partition.rides.append(localRide(DIGEST))).ok).toBe(true);
    expect(await partition.rides.append(localRide("b".repeat(64)))).toEqual({
      ok: false,
      failure: { kind: "conflict", document: "rides" },
    });
    const rides = await partition.rides.list();
    expect(rides.ok && rides.value).toHaveLength(1);
    expect((await partition.rides.remove(new Set([RIDE_ID]))).ok).toBe(true);
    expect(await partition.rides.find(RIDE_ID)).toEqual({ ok: true, value: null });
  });

  it("binds an account once and answers same or conflict later", async () => {
    const { deps } = memoryLocalStore();
    const partition = await openPartition(deps);
    const other = "11111111-1111-4111-8111-111111111111";
    const at = "2026-12-27T10:00:00.000Z";
    expect(await partition.account.bind(partition.partitionId, at)).toEqual({
      ok: true,
      value: "bound",
    });
    expect(await partition.account.bind(partition.partitionId, at)).toEqual({
      ok: true,
      value: "same",
    });
    expect(await partition.account.bind(other, at)).toEqual({ ok: true, value: "conflict" });
  });

  it("refuses weekly goals off the half-hour grid or beyond a week", async () => {
    const { deps } = memoryLocalStore();
    const partition = await openPartition(deps);
    expect(await partition.weeklyGoal.read()).toEqual({ ok: true, value: { minutes: 300 } });
    for (const minutes of [45, 10110, 0]) {
      expect(await partition.weeklyGoal.update(() => ({ minutes }))).toEqual({
        ok: false,
        failure: { kind: "invalid-payload", document: "weekly-goal" },
      });
    }
    expect(await partition.weeklyGoal.update(() => ({ minutes: 10080 }))).toEqual({
      ok: true,
      value: { minutes: 10080 },
    });
  });

  it("wipes only with discard while a recording is pending", async () => {
    const { store, deps } = memoryLocalStore();
    const partition = await openPartition(deps);
    const recording: RideRecording = {
      id: RIDE_ID,
      riderId: partition.partitionId,
      workoutVersionId: VERSION_ID,
      ftpRecordId: FTP_ID,
      startedAt: "2026-12-27T10:00:00.000Z",
      status: "recording",
    };
    expect((await partition.recording.write(recording)).ok).toBe(true);
    expect(await partition.wipe({ pendingRecording: "refuse" })).toEqual({
      ok: false,
      failure: { kind: "pending-recording", recordingId: RIDE_ID },
    });
    expect(store.paths()).toContain("local.json");
    expect((await partition.wipe({ pendingRecording: "discard" })).ok).toBe(true);
    expect(store.paths()).toEqual(["partitions"]);
    const next = await openPartition(deps);
    expect(next.partitionId).not.toBe(partition.partitionId);
  });

  it("lists FTP records by their instant, not by their text", async () => {
    const { deps } = memoryLocalStore();
    const partition = await openPartition(deps);
    const ids = ["01890a5d-ac96-7001-8bcc-b302099a8057", "01890a5d-ac96-7002-8bcc-b302099a8057"];
    const stamps = ["2026-12-27T12:00:00.500Z", "2026-12-27T12:00:00Z", "2026-12-27T11:59:59.900Z"];
    for (const [i, recordedAt] of stamps.entries()) {
      const record = {
        id: ids[i] ?? FTP_ID,
        riderId: partition.partitionId,
        watts: 200 + i,
        recordedAt,
        source: "manual",
      } as const;
      expect((await partition.ftpRecords.append(record)).ok).toBe(true);
    }
    const listed = await partition.ftpRecords.list();
    expect(listed.ok && listed.value.map((r) => r.recordedAt)).toEqual([
      "2026-12-27T11:59:59.900Z",
      "2026-12-27T12:00:00Z",
      "2026-12-27T12:00:00.500Z",
    ]);
  });

  it("counts a pending deletion whose write failed after landing on disk", async () => {
    const { store, deps } = memoryLocalStore();
    const partition = await openPartition(deps);
    store.failNext("move", { mode: "after-commit" });
    const entry = { rideId: RIDE_ID, riderId: partition.partitionId, state: "pending" } as const;
    expect((await partition.pendingDeletions.upsert(entry)).ok).toBe(true);
    expect(await partition.pendingDeletions.list()).toEqual({ ok: true, value: [entry] });
  });
});

describe("rider store", () => {
  it("publishes ready, saves profile patches and sets a manual FTP", async () => {
    const { deps } = memoryLocalStore();
    const rider = createRiderStore();
    const states: string[] = [];
    rider.subscribeRiderStore(() => states.push(rider.getRiderStoreState().kind));
    const ready = await rider.initRiderStore(deps);
    expect(ready.kind).toBe("ready");
    expect(await rider.initRiderStore(deps)).toBe(ready);
    const saved = await rider.saveProfile({ displayName: "Ana", unitSystem: "imperial" });
    expect(saved.ok && saved.value).toMatchObject({
      displayName: "Ana",
      profileRevision: 1,
      interfaceLocale: "es-MX",
    });
    const cleared = await rider.saveProfile({ displayName: "" });
    expect(cleared.ok && "displayName" in cleared.value).toBe(false);
    const ftp = await rider.setManualFtp(250);
    expect(ftp.ok).toBe(true);
    const state = rider.getRiderStoreState();
    expect(state.kind === "ready" && state.currentFtp?.watts).toBe(250);
    expect(getCurrentFtp()).toEqual({ ftpWatts: 250, recordId: ftp.ok ? ftp.value.id : "" });
    expect(await rider.setManualFtp(49)).toEqual({
      ok: false,
      failure: { kind: "invalid-payload", document: "ftp-records" },
    });
    expect(states[0]).toBe("ready");
  });

  it("retries a profile save once after another writer moved the revision on", async () => {
    const { deps } = memoryLocalStore();
    const rider = createRiderStore();
    const ready = await rider.initRiderStore(deps);
    if (ready.kind !== "ready") throw new Error("not ready");
    await ready.partition.profile.write({
      accountId: ready.partition.partitionId,
      currentFtpRecordId: null,
      unitSystem: "metric",
      interfaceLocale: "en",
      profileRevision: 1,
    });
    const saved = await rider.saveProfile({ unitSystem: "imperial" });
    expect(saved.ok && saved.value).toMatchObject({
      profileRevision: 2,
      interfaceLocale: "en",
      unitSystem: "imperial",
    });
  });

  it("turns a corrupt profile into failed, then quarantines and reopens to ready", async () => {
    const { store, deps } = memoryLocalStore();
    const partition = await openPartition(deps);
    const path = `partitions/${partition.partitionId}/profile.json`;
    await store.handle({ op: "writeText", path, text: "{not json" });
    const rider = createRiderStore();
    const failedState = await rider.initRiderStore(deps);
    expect(failedState).toEqual({
      kind: "failed",
      failure: { kind: "corrupt", document: "profile", path, reason: "unreadable" },
      partitionId: partition.partitionId,
    });
    expect(await rider.quarantineAndReopen("rides")).toBe(failedState);
    const reopened = await rider.quarantineAndReopen("profile");
    expect(reopened.kind === "ready" && reopened.partition.partitionId).toBe(partition.partitionId);
    expect(reopened.kind === "ready" && reopened.profile).toBeNull();
    expect(store.paths().some((p) => p.includes("/profile.corrupt-"))).toBe(true);
  });

  it("erases the rider's data into a fresh partition", async () => {
    const { deps } = memoryLocalStore();
    const rider = createRiderStore();
    const first = await rider.initRiderStore(deps);
    expect(await rider.eraseRiderData()).toBe(true);
    const next = rider.getRiderStoreState();
    expect(
      next.kind === "ready" &&
        first.kind === "ready" &&
        next.partition.partitionId !== first.partition.partitionId,
    ).toBe(true);
  });
});
