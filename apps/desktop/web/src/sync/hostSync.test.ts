// @vitest-environment node
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { sha256Bytes } from "@corvanta/domain";
import { createSupabaseRideSyncRemote } from "@corvanta/mobile/backend";
import { createRideFitFiles } from "@corvanta/mobile/finalizer";
import {
  NO_GENERATED_SYNC,
  createRideSyncQueue,
  downloadBackup,
  listBackups,
  planUpload,
  sameRideRow,
} from "@corvanta/mobile/sync";
import { fitBytes, localRide } from "@corvanta/mobile/sync/testing";
import { allOf, describeWith, harness, testPki } from "@corvanta/test-support";
import { afterEach, expect, it } from "vitest";

import { createBackupShare } from "../ports/backups";
import { createNativeLocalStoreDependencies } from "../ports/localStore";
import { startAuthRig, type AuthRig } from "../auth/testing";

const EMAIL = "rider@example.com";
const PASSWORD = "long password";

const rigs: AuthRig[] = [];
afterEach(async () => {
  for (const rig of rigs.splice(0)) await rig.close();
});

async function until<T>(
  what: string,
  probe: () => T | null | undefined | false,
  ms = 15_000,
): Promise<T> {
  const end = Date.now() + ms;
  for (;;) {
    const value = probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

describeWith("ride sync through the host and the fake backend", allOf(harness(), testPki()), () => {
  it("uploads three rides equal to their local FIT files after an affirmation, removes a deleted one and exports a backup equal to its file", async () => {
    const saves = mkdtempSync(join(tmpdir(), "corvanta-saves-"));
    const rig = await startAuthRig({ hostArgs: ["--save-dialog-dir", saves] });
    rigs.push(rig);
    await rig.store.start();
    const user = rig.backend.addUser(EMAIL, PASSWORD);
    await until("signed out", () => rig.store.getSnapshot().status === "signedOut");
    await rig.store.signIn(EMAIL, PASSWORD);
    const bound = await until("a bound session", () => rig.store.boundSession());
    const state = await until("a ready rider store", () => {
      const now = rig.rider.getRiderStoreState();
      return now.kind === "ready" ? now : null;
    });
    const deps = createNativeLocalStoreDependencies(rig.host.invoke);
    const { partition } = state;
    const fitFiles = createRideFitFiles({
      fileSystem: deps.fileSystem,
      partitionId: partition.partitionId,
      random: deps.random,
      clock: deps.clock,
      sha256Bytes,
    });
    const record = {
      id: "01900000-0000-7000-8000-0000000000f1",
      riderId: partition.partitionId,
      watts: 250,
      recordedAt: "2026-01-01T08:00:00.000Z",
      source: "manual" as const,
    };
    const files = [3, 4, 5].map((seconds) => fitBytes(seconds));
    const rides = files.map((bytes, i) =>
      localRide(i + 1, {
        ftpRecordId: record.id,
        fit: { byteCount: bytes.length, sha256: sha256Bytes(bytes) },
      }),
    );
    for (const [i, ride] of rides.entries()) {
      expect((await partition.rides.append(ride)).ok).toBe(true);
      expect(await fitFiles.write(ride, files[i]!)).toBe(true);
    }
    const remote = createSupabaseRideSyncRemote(bound.client, { sha256Bytes });
    const queue = createRideSyncQueue({
      partition,
      listRides: async () => {
        const listed = await partition.rides.list();
        return listed.ok ? listed.value : null;
      },
      ftpRecords: () => [record],
      isUploadableVersion: () => true,
      generated: NO_GENERATED_SYNC,
      readFit: (ride) => fitFiles.read(ride),
      session: () => ({ accountId: bound.accountId, remote, isCurrent: bound.isCurrent }),
      client: { release: "1.15.1", platform: "macos" },
      clock: deps.clock,
      randomBytes: (n) => deps.random.randomBytes(n),
      quarantineDocument: async () => false,
      timers: {
        setTimeout: (f, ms) => setTimeout(f, ms),
        clearTimeout: (h) => clearTimeout(h as NodeJS.Timeout),
      },
    });
    try {
      queue.trigger("binding");
      await queue.whenIdle();
      expect(queue.getSnapshot().consent).toBe("none");
      expect(rig.backend.tables.get("rides")).toEqual([]);
      expect(await queue.affirm("en")).toBe("recorded");
      await queue.whenIdle();
      const cloud = rig.backend.tables.get("rides")!;
      for (const [i, ride] of rides.entries()) {
        const plan = planUpload(ride, {
          accountId: user.id,
          isUploadableVersion: () => true,
          ftpRecords: [record],
          workoutOf: () => null,
        });
        expect(
          plan.kind === "upload" &&
            sameRideRow(
              cloud.find((row) => row.id === ride.rideId),
              plan.ride,
            ),
        ).toBe(true);
        expect(rig.backend.objects.get(`${user.id}/${ride.rideId}.fit`)).toEqual(files[i]);
        expect(queue.getSnapshot().entries.get(ride.rideId)?.state).toBe("synced");
      }

      const gone = rides[1]!;
      expect(
        (
          await partition.pendingDeletions.upsert({
            rideId: gone.rideId,
            riderId: partition.partitionId,
            state: "pending",
          })
        ).ok,
      ).toBe(true);
      expect((await partition.rides.remove(new Set([gone.rideId]))).ok).toBe(true);
      queue.trigger("deleted");
      await queue.whenIdle();
      expect(
        rig.backend.tables
          .get("rides")!
          .map((row) => row.id)
          .sort(),
      ).toEqual([rides[0]!.rideId, rides[2]!.rideId].sort());
      expect(rig.backend.objects.has(`${user.id}/${gone.rideId}.fit`)).toBe(false);
      const page = await listBackups(bound, null, new AbortController().signal);
      if (!page.ok) throw new Error(page.failure.message);
      expect(page.value.rides.map((backup) => backup.id).sort()).toEqual(
        [rides[0]!.rideId, rides[2]!.rideId].sort(),
      );
      const backup = page.value.rides.find((item) => item.id === rides[2]!.rideId)!;
      const bytes = await downloadBackup(bound, backup, new AbortController().signal);
      if (!bytes.ok) throw new Error(bytes.failure.message);
      await createBackupShare(rig.host.invoke).shareBackup(
        backup,
        bytes.value,
        undefined,
        () => true,
      );
      expect(new Uint8Array(readFileSync(join(saves, `${backup.id}.fit`)))).toEqual(files[2]);
      expect(await partition.pendingDeletions.list()).toMatchObject({
        ok: true,
        value: [{ rideId: gone.rideId, state: "verified_gone" }],
      });
    } finally {
      queue.dispose();
    }
  });
});
