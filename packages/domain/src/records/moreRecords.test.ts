import { describe, expect, it } from "vitest";
import {
  parseCatalogPublicationRef,
  parseCatalogWorkout,
  parseFtpSuggestion,
  parsePendingDeletion,
  parsePendingRide,
  parsePrivacyRequest,
  parseRideRecording,
  parseRiderAccountRef,
  parseWorkoutVersion,
  parseWorkoutVersionPreview,
  toWirePendingDeletion,
  toWireRideRecording,
} from "./records";
import type { Result } from "../result/result";

const V7 = "01900000-0000-7000-8000-000000000001";
const RIDER = "11111111-1111-4111-8111-111111111111";

const issuesOf = (result: Result<unknown>) =>
  result.ok ? [] : result.issues.map((i) => `${i.path} ${i.code} ${i.message}`);

describe("record parsers with several faults", () => {
  it.each<[string, (v: unknown) => Result<unknown>, unknown, string[]]>([
    [
      "ftp suggestion",
      parseFtpSuggestion,
      { watts: "220", ruleVersion: 0, computedFromRideId: RIDER },
      [
        "$.watts type expected a number",
        "$.ruleVersion range expected a positive integer",
        "$.computedFromRideId format expected a lowercase UUIDv7 string",
      ],
    ],
    [
      "catalog workout",
      parseCatalogWorkout,
      { id: V7, availability: "gone", currentVersionId: 3 },
      [
        "$.currentVersionId type expected a string",
        "$.availability unknown-status expected one of: active, retired",
      ],
    ],
    [
      "workout version",
      parseWorkoutVersion,
      { id: V7, catalogWorkoutId: V7, versionNumber: 1.5, status: "live" },
      [
        "$.versionNumber type expected an integer",
        "$.status unknown-status expected one of: draft, in_review, published",
      ],
    ],
    [
      "workout version preview",
      parseWorkoutVersionPreview,
      {
        name: "",
        description: 1,
        contentLocale: "en",
        durationSeconds: -1,
        plannedTss: Infinity,
        plannedIntensityFactor: -0.1,
      },
      [
        "$.name format expected a non-empty string",
        "$.description type expected a string",
        "$.contentLocale format expected one of: es",
        "$.durationSeconds range expected a non-negative integer",
        "$.plannedTss non-finite expected a finite number",
        "$.plannedIntensityFactor range expected a non-negative number",
      ],
    ],
    [
      "ride recording",
      parseRideRecording,
      {
        id: V7,
        riderId: V7.replace("7000", "9000"),
        workoutVersionId: V7,
        ftpRecordId: V7,
        startedAt: "2026-02-29T00:00:00Z",
        status: "done",
      },
      [
        "$.riderId format expected a lowercase RFC 4122 UUID string",
        "$.startedAt format expected a real UTC instant",
        "$.status unknown-status expected one of: recording, finalizing",
      ],
    ],
    [
      "pending ride",
      parsePendingRide,
      { deliveryState: "sent", "rideId ": V7 },
      [
        "$.rideId missing required value is missing",
        "$.deliveryState unknown-status expected one of: pending_upload, verified",
        "$['rideId '] unexpected-key unexpected key",
      ],
    ],
    [
      "pending deletion",
      parsePendingDeletion,
      { rideId: V7, riderId: RIDER, state: "gone" },
      ["$.state unknown-status expected one of: pending, verified_gone"],
    ],
    [
      "privacy request",
      parsePrivacyRequest,
      { id: V7, riderId: RIDER, kind: "erase", state: "lost", receivedAt: "2026-01-01" },
      [
        "$.kind format expected one of: access, rectify, cancel, oppose, export, account_deletion",
        "$.state unknown-status expected one of: received, verifying, fulfilling, completed, rejected",
        "$.receivedAt format expected an ISO-8601 UTC instant ending in 'Z'",
      ],
    ],
    [
      "rider account reference",
      parseRiderAccountRef,
      { accountId: null, x: 1 },
      ["$.accountId type expected a string", "$.x unexpected-key unexpected key"],
    ],
    [
      "catalog publication reference",
      parseCatalogPublicationRef,
      [],
      ["$ type expected an object"],
    ],
  ])("%s", (_, parse, value, issues) => {
    expect(issuesOf(parse(value))).toEqual(issues);
  });

  it("writes wire forms in field order", () => {
    expect(
      Object.keys(toWirePendingDeletion({ state: "pending", riderId: RIDER, rideId: V7 })),
    ).toEqual(["rideId", "riderId", "state"]);
    const recording = parseRideRecording({
      status: "recording",
      startedAt: "2026-01-01T00:00:00Z",
      ftpRecordId: V7,
      workoutVersionId: V7,
      riderId: RIDER,
      id: V7,
    });
    expect(recording.ok && Object.keys(toWireRideRecording(recording.value))).toEqual([
      "id",
      "riderId",
      "workoutVersionId",
      "ftpRecordId",
      "startedAt",
      "status",
    ]);
  });
});
