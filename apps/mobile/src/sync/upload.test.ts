// @vitest-environment node
import { contentFromRows } from "@corvanta/domain";
import { describe, expect, it } from "vitest";

import type { RemoteResult } from "../backend";
import type { ComposableWorkout } from "../catalog";
import type { FitFileRead } from "../finalizer/fitFiles";
import { localOnlyReason, planUpload, sameRideRow, type PlanContext } from "./plan";
import {
  ACCOUNT,
  FTP_RECORD,
  localRide,
  scriptedRemote,
  VERSION,
  type ScriptedRemote,
} from "./testing";
import { uploadRide, type UploadOutcome, type WorkoutEnsured } from "./upload";

const context: PlanContext = {
  accountId: ACCOUNT,
  isUploadableVersion: (id) => id === VERSION,
  ftpRecords: [FTP_RECORD],
  workoutOf: () => null,
};
const ride = localRide(1);
const planned = planUpload(ride, context);
if (planned.kind !== "upload") throw new Error("fixture ride is not uploadable");
const row = planned.ride;

const generatedWorkout: ComposableWorkout = {
  id: VERSION,
  name: "Mío",
  description: "",
  durationSeconds: 600,
  plannedTss: 10,
  plannedIntensityFactor: 0.6,
  zoneFocus: 2,
  content: contentFromRows(VERSION, [[600, 60]]),
  createdAt: "2026-01-01T00:00:00Z",
  hiddenAt: null,
  state: "synced",
};

interface Case {
  fit?: FitFileRead["kind"];
  generated?: WorkoutEnsured[];
  script?: (cloud: ScriptedRemote) => void;
}

const fail = (failure: "session" | "transient" | "consent") => ({ ok: false as const, failure });
const okv = <const T>(value: T) => ({ ok: true as const, value });

async function upload(
  c: Case,
): Promise<{ outcome: UploadOutcome; cloud: ScriptedRemote; ensured: number }> {
  const cloud = scriptedRemote();
  c.script?.(cloud);
  const ensures = [...(c.generated ?? [])];
  let ensured = 0;
  const outcome = await uploadRide(ride, {
    ...context,
    workoutOf: () => (c.generated ? generatedWorkout : null),
    remote: cloud.remote,
    ensureWorkout: async (): Promise<RemoteResult<WorkoutEnsured>> => {
      ensured += 1;
      return okv(ensures.shift() ?? "unchanged");
    },
    readFit: async () =>
      c.fit === undefined || c.fit === "intact"
        ? { kind: "intact", bytes: new Uint8Array(4) }
        : ({ kind: c.fit } as FitFileRead),
  });
  return { outcome, cloud, ensured };
}

const SYNCED: UploadOutcome = { kind: "synced" };
const REJECTED: UploadOutcome = { kind: "quarantined", reason: "rejected" };
const MISMATCH: UploadOutcome = { kind: "quarantined", reason: "file_mismatch" };
const TRANSIENT: UploadOutcome = { kind: "failed", failure: "transient" };

describe("uploading one ride", () => {
  it.each<[string, Case, UploadOutcome]>([
    ["a clean upload", {}, SYNCED],
    [
      "a ride already in the cloud as planned",
      {
        script: (c) =>
          c.queue(
            "rideExists",
            okv({
              exists: true,
              row: { ...row, started_at: String(row.started_at).replace(".000Z", "+00:00") },
            }),
          ),
      },
      SYNCED,
    ],
    [
      "a ride in the cloud with other values",
      { script: (c) => c.queue("rideExists", okv({ exists: true, row: { ...row, tss: 1 } })) },
      REJECTED,
    ],
    ["a lookup failure", { script: (c) => c.queue("rideExists", fail("transient")) }, TRANSIENT],
    [
      "an FTP id taken by another value",
      { script: (c) => c.queue("insertFtp", okv("conflict")) },
      REJECTED,
    ],
    [
      "an expired session at the FTP row",
      { script: (c) => c.queue("insertFtp", fail("session")) },
      { kind: "failed", failure: "session" },
    ],
    ["an unreadable local file", { fit: "unreadable" }, TRANSIENT],
    ["an object already attested", { script: (c) => c.queue("attest", okv("no_change")) }, SYNCED],
    [
      "an object conflict with another digest",
      {
        script: (c) => (
          c.queue("attest", okv("object_conflict")),
          c.queue("storedFitSha", okv("c".repeat(64)))
        ),
      },
      MISMATCH,
    ],
    [
      "an object conflict with the ride's digest",
      {
        script: (c) => (
          c.queue("attest", okv("object_conflict")),
          c.queue("storedFitSha", okv(row.file_sha256 as string))
        ),
      },
      TRANSIENT,
    ],
    [
      "an object conflict with no object",
      { script: (c) => c.queue("attest", okv("object_conflict")) },
      TRANSIENT,
    ],
    [
      "a refused upload while consent reads affirmed",
      {
        script: (c) => (
          c.queue("uploadFit", okv("refused")),
          c.queue("attest", okv("object_not_found"))
        ),
      },
      MISMATCH,
    ],
    [
      "a refused upload while consent is withdrawn",
      {
        script: (c) => (
          c.queue("uploadFit", okv("refused")),
          c.queue("attest", okv("object_not_found")),
          (c.consent = "withdrawn")
        ),
      },
      { kind: "failed", failure: "consent" },
    ],
    [
      "an object never found after two uploads",
      { script: (c) => c.queue("attest", okv("object_not_found"), okv("object_not_found")) },
      TRANSIENT,
    ],
    [
      "a missing local file whose object attests",
      { fit: "missing", script: (c) => c.queue("attest", okv("no_change")) },
      SYNCED,
    ],
    [
      "a missing local file and no object",
      { fit: "missing", script: (c) => c.queue("attest", okv("object_not_found")) },
      MISMATCH,
    ],
    [
      "an altered local file and a different object",
      {
        fit: "altered",
        script: (c) => (
          c.queue("attest", okv("object_conflict")),
          c.queue("storedFitSha", okv("c".repeat(64)))
        ),
      },
      MISMATCH,
    ],
    [
      "an altered local file and no object to compare",
      { fit: "altered", script: (c) => c.queue("attest", okv("object_conflict")) },
      TRANSIENT,
    ],
    ["a rejected ride row", { script: (c) => c.queue("insertRide", okv("rejected")) }, REJECTED],
    [
      "a duplicate row settled equal",
      {
        script: (c) => (
          c.queue("rideExists", okv({ exists: false }), okv({ exists: true, row })),
          c.queue("insertRide", okv("duplicate"))
        ),
      },
      SYNCED,
    ],
    [
      "a duplicate row settled different",
      {
        script: (c) => (
          c.queue(
            "rideExists",
            okv({ exists: false }),
            okv({ exists: true, row: { ...row, outcome: "ended_early" } }),
          ),
          c.queue("insertRide", okv("duplicate"))
        ),
      },
      REJECTED,
    ],
    [
      "a duplicate twice",
      { script: (c) => c.queue("insertRide", okv("duplicate"), okv("duplicate")) },
      TRANSIENT,
    ],
    ["a generated workout the cloud rejects", { generated: ["rejected"] }, REJECTED],
    [
      "a generated ride rejected once, then inserted",
      {
        generated: ["unchanged", "inserted"],
        script: (c) => c.queue("insertRide", okv("rejected")),
      },
      SYNCED,
    ],
    [
      "a generated ride rejected twice without a new workout row",
      {
        generated: ["unchanged", "unchanged"],
        script: (c) => c.queue("insertRide", okv("rejected"), okv("rejected")),
      },
      REJECTED,
    ],
    [
      "a generated ride rejected twice after a new workout row",
      {
        generated: ["unchanged", "inserted"],
        script: (c) => c.queue("insertRide", okv("rejected"), okv("rejected")),
      },
      TRANSIENT,
    ],
  ])("%s", async (_, c, expected) => {
    expect((await upload(c)).outcome).toEqual(expected);
  });

  it("sends the planned rows and the FIT to the ride's path", async () => {
    const { cloud } = await upload({});
    expect(cloud.calls.map(([op]) => op)).toEqual([
      "rideExists",
      "insertFtp",
      "uploadFit",
      "attest",
      "insertRide",
    ]);
    expect(cloud.calls[1]![1]).toEqual({
      id: FTP_RECORD.id,
      rider_id: ACCOUNT,
      watts: 250,
      effective_at: FTP_RECORD.recordedAt,
      source: "manual",
      reason: "update",
    });
    expect(cloud.calls[2]![1]).toBe(`${ACCOUNT}/${ride.rideId}.fit`);
    expect(cloud.calls[3]![1]).toEqual({
      rideId: ride.rideId,
      byteCount: 4,
      sha256: "b".repeat(64),
    });
    expect(Object.keys(cloud.calls[4]![1] as object)).toEqual([
      "id",
      "rider_id",
      "workout_version_id",
      "rider_workout_id",
      "ftp_record_id",
      "intensity_percent",
      "started_at",
      "ended_at",
      "active_seconds",
      "outcome",
      "completion_ratio",
      "average_watts",
      "normalized_watts",
      "maximum_watts",
      "intensity_factor",
      "tss",
      "kilojoules",
      "ftp_suggestion_watts",
      "ftp_suggestion_rule_version",
      "file_byte_count",
      "file_sha256",
      "client_idempotency_key",
    ]);
  });

  it("names a generated workout instead of a catalog version, and caps power at the maximum", () => {
    const plan = planUpload(
      localRide(2, { averagePowerWatts: 500, normalizedPowerWatts: 450, maxPowerWatts: 420 }),
      {
        ...context,
        workoutOf: () => generatedWorkout,
      },
    );
    expect(plan.kind === "upload" && plan.ride).toMatchObject({
      workout_version_id: null,
      rider_workout_id: VERSION,
      average_watts: 420,
      normalized_watts: 420,
      maximum_watts: 420,
    });
  });
});

describe("local-only rides", () => {
  it.each<[string, Parameters<typeof localRide>[1], string | null]>([
    ["an uploadable ride", {}, null],
    ["no power", { averagePowerWatts: null, tss: null }, "no-power"],
    ["no TSS", { tss: null }, "short"],
    ["no normalized power", { normalizedPowerWatts: null }, "short"],
    ["an end before the start", { endedAt: "2026-01-03T06:00:00.000Z" }, "clock"],
    ["more active time than the span", { activeSeconds: 3601 }, "clock"],
    [
      "an unknown workout version",
      { workoutVersionId: "01900000-0000-7000-8000-0000000000c2" },
      "version",
    ],
    ["a missing FTP record", { ftpRecordId: "01900000-0000-7000-8000-0000000000f2" }, "ftp"],
  ])("%s", (_, patch, reason) => {
    const r = localRide(1, patch);
    expect(localOnlyReason(r, context)).toBe(reason);
    expect(planUpload(r, context).kind).toBe(reason === null ? "upload" : "local");
  });

  it.each<[string, unknown, boolean]>([
    ["the planned row", row, true],
    [
      "the same instants written otherwise",
      {
        ...row,
        started_at: "2026-01-03T07:00:00+00:00",
        ended_at: "2026-01-03T08:00:00.000000+00:00",
      },
      true,
    ],
    ["extra cloud columns", { ...row, created_at: "x" }, true],
    ["another instant", { ...row, ended_at: "2026-01-03T08:00:01Z" }, false],
    ["a number as text", { ...row, tss: "61" }, false],
    ["a missing column", { ...row, kilojoules: undefined }, false],
    ["no object", null, false],
  ])("row equality: %s", (_, cloud, same) => {
    expect(sameRideRow(cloud, row)).toBe(same);
  });
});
