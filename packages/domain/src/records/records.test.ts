import { describe, expect, it } from "vitest";
import { issue } from "../result/result";
import {
  detectPotentialDuplicate,
  parseConsentReceipt,
  parseFtpRecord,
  parseReleaseRevisions,
  parseRide,
  parseRiderProfile,
  parseRideWithRefs,
  parseWorkoutCollection,
  parseCatalogSnapshot,
  toWireRide,
  type Ride,
} from "./records";
import { parseUtcInstant, parseWatts, parseIntensityPercent } from "../scalars/units";

const RIDER = "11111111-1111-4111-8111-111111111111";
const OTHER_RIDER = "22222222-2222-4222-8222-222222222222";
const RIDE_ID = "01900000-0000-7000-8000-000000000001";
const FTP_ID = "01900000-0000-7000-8000-000000000002";
const VERSION_ID = "01900000-0000-7000-8000-000000000003";
const HEX = "a".repeat(64);

const ride = (patch: Record<string, unknown> = {}): Record<string, unknown> => ({
  id: RIDE_ID,
  riderId: RIDER,
  workoutVersionId: VERSION_ID,
  ftpRecordId: FTP_ID,
  outcome: "completed",
  intensityPercent: 100,
  startedAt: "2026-01-01T10:00:00Z",
  endedAt: "2026-01-01T11:00:00.5Z",
  completionRatio: 1,
  summary: {
    avgWatts: 200,
    normalizedWatts: 210,
    maxWatts: 400,
    intensityFactor: 0.84,
    tss: 70,
    kilojoules: 720,
  },
  rideFile: { byteCount: 1000, sha256: HEX },
  ...patch,
});
const ftpRecord = {
  id: FTP_ID,
  riderId: RIDER,
  watts: 250,
  recordedAt: "2026-01-01T00:00:00Z",
  source: "manual",
};

const issuesOf = (result: { ok: boolean; issues?: readonly unknown[] }) =>
  result.ok ? [] : result.issues;

describe("scalar parsers", () => {
  it.each<[unknown, string | null]>([
    ["2026-01-01T10:00:00Z", null],
    ["2026-01-01T10:00:00.5Z", null],
    ["2024-02-29T23:59:59.999Z", null],
    ["2026-01-01T10:00:00+00:00", "expected an ISO-8601 UTC instant ending in 'Z'"],
    ["2026-01-01T10:00:00.1234Z", "expected an ISO-8601 UTC instant ending in 'Z'"],
    ["2026-02-30T10:00:00Z", "expected a real UTC instant"],
    ["2025-02-29T10:00:00Z", "expected a real UTC instant"],
    ["2026-01-01T24:00:00Z", "expected a real UTC instant"],
    ["2026-13-01T00:00:00Z", "expected a real UTC instant"],
    ["2026-01-01T00:00:60Z", "expected a real UTC instant"],
  ])("instant %s", (text, message) => {
    const result = parseUtcInstant(text);
    expect(result.ok ? null : result.issues[0]?.message).toBe(message);
  });

  it.each<[unknown, string | null]>([
    [250.1234, null],
    [250.12345, "format"],
    [0, "range"],
    [Number.NaN, "non-finite"],
    ["250", "type"],
  ])("watts %s", (value, code) => {
    const result = parseWatts(value);
    expect(result.ok ? null : result.issues[0]?.code).toBe(code);
  });

  it.each<[unknown, string | null]>([
    [95, null],
    [0, "expected a positive intensity percent"],
    [97, "expected a multiple of 5"],
    [95.5, "expected an integer"],
  ])("intensity %s", (value, message) => {
    const result = parseIntensityPercent(value);
    expect(result.ok ? null : result.issues[0]?.message).toBe(message);
  });
});

describe("record parsers report every fault in order", () => {
  it("rider profile", () => {
    expect(
      issuesOf(
        parseRiderProfile({
          accountId: "ABCDEF00-1111-4111-8111-111111111111",
          currentFtpRecordId: undefined,
          unitSystem: "furlongs",
          interfaceLocale: "en",
          displayName: "",
          extra: 1,
        }),
      ),
    ).toEqual([
      issue("$.accountId", "format", "expected a lowercase RFC 4122 UUID string"),
      issue("$.currentFtpRecordId", "type", "expected a string"),
      issue("$.unitSystem", "format", "expected one of: metric, imperial"),
      issue("$.displayName", "format", "expected a non-empty string"),
      issue("$.profileRevision", "missing", "required value is missing"),
      issue("$.extra", "unexpected-key", "unexpected key"),
    ]);
  });

  it("ftp record", () => {
    expect(
      issuesOf(parseFtpRecord({ ...ftpRecord, watts: -1, source: "guess", recordedAt: "2026" })),
    ).toEqual([
      issue("$.watts", "range", "expected a positive number of watts"),
      issue("$.recordedAt", "format", "expected an ISO-8601 UTC instant ending in 'Z'"),
      issue("$.source", "format", "expected one of: manual, assessment_accepted"),
    ]);
  });

  it("ride fields, nested objects and unknown statuses", () => {
    expect(
      issuesOf(
        parseRide(
          ride({
            outcome: "abandoned",
            completionRatio: 1.5,
            summary: { avgWatts: -1, normalizedWatts: 1, maxWatts: 1, intensityFactor: 1, tss: 1 },
            rideFile: { byteCount: 1.5, sha256: HEX.toUpperCase() },
          }),
        ),
      ),
    ).toEqual([
      issue("$.outcome", "unknown-status", "expected one of: completed, ended_early"),
      issue("$.completionRatio", "range", "expected a ratio between 0 and 1"),
      issue("$.summary.avgWatts", "range", "expected a non-negative metric"),
      issue("$.summary.kilojoules", "missing", "required value is missing"),
      issue("$.rideFile.byteCount", "type", "expected an integer"),
      issue("$.rideFile.sha256", "format", "expected 64 lowercase hex characters"),
    ]);
  });

  it("ride cross-field rules, all together", () => {
    expect(
      issuesOf(
        parseRide(
          ride({
            endedAt: "2026-01-01T10:00:00.000Z",
            completionRatio: 0.99,
            summary: {
              avgWatts: 500,
              normalizedWatts: 501,
              maxWatts: 400,
              intensityFactor: 1,
              tss: 1,
              kilojoules: 1,
            },
            ftpSuggestion: { watts: 220, ruleVersion: 1, computedFromRideId: FTP_ID },
          }),
        ),
      ),
    ).toEqual([
      issue("$.endedAt", "range", "expected endedAt to be after startedAt"),
      issue("$.completionRatio", "range", "expected completionRatio 1 for a completed ride"),
      issue("$.summary.avgWatts", "range", "expected avgWatts to be at most maxWatts"),
      issue(
        "$.summary.normalizedWatts",
        "range",
        "expected normalizedWatts to be at most maxWatts",
      ),
      issue(
        "$.ftpSuggestion.computedFromRideId",
        "ownership",
        "expected the suggestion to be computed from this ride",
      ),
    ]);
  });

  it.each<[string, number, boolean]>([
    ["completed", 1, true],
    ["completed", 0.99, false],
    ["ended_early", 0.5, true],
    ["ended_early", 1, false],
    ["ended_early", 0, false],
  ])("ride outcome %s with ratio %s parses: %s", (outcome, completionRatio, accepted) => {
    expect(parseRide(ride({ outcome, completionRatio })).ok).toBe(accepted);
  });

  it("compares instants as times, not texts", () => {
    expect(
      parseRide(ride({ startedAt: "2026-01-01T10:00:00.5Z", endedAt: "2026-01-01T10:00:00.40Z" }))
        .ok,
    ).toBe(false);
    expect(
      parseRide(ride({ startedAt: "2026-01-01T10:00:00.4Z", endedAt: "2026-01-01T10:00:00.45Z" }))
        .ok,
    ).toBe(true);
  });

  it("collection duplicates and a non-literal snapshot flag", () => {
    const a = "01900000-0000-7000-8000-00000000000a";
    const b = "01900000-0000-7000-8000-00000000000b";
    expect(issuesOf(parseWorkoutCollection({ id: a, title: "T", items: [a, b, a, b] }))).toEqual([
      issue("$.items[2]", "format", "duplicate catalog workout in collection"),
      issue("$.items[3]", "format", "duplicate catalog workout in collection"),
    ]);
    expect(
      issuesOf(parseCatalogSnapshot({ revision: 0, manifestSha256: HEX, complete: "true" })),
    ).toEqual([
      issue("$.revision", "range", "expected a positive integer"),
      issue("$.complete", "type", "expected literal true"),
    ]);
  });

  it("consent receipt and release revisions", () => {
    expect(
      issuesOf(
        parseConsentReceipt({
          id: RIDE_ID,
          riderId: RIDER,
          purpose: "marketing",
          policyVersion: 1,
          policyHash: HEX,
          locale: "fr",
          action: "maybe",
          recordedAt: "2026-01-01T00:00:00Z",
          clientRelease: "1.0",
          authenticationEvidence: "",
        }),
      ),
    ).toEqual([
      issue(
        "$.purpose",
        "format",
        "expected one of: terms, age_18_plus, sensitive_ride_processing, heart_rate, diagnostics, analytics",
      ),
      issue("$.locale", "format", "expected one of: es-MX, en"),
      issue("$.action", "unknown-status", "expected one of: granted, withdrawn"),
      issue("$.authenticationEvidence", "format", "expected a non-empty string"),
    ]);
    expect(
      issuesOf(parseReleaseRevisions({ schema: -1, catalog: 0, privacy: { revision: 0 } })),
    ).toEqual([
      issue("$.schema", "range", "expected a non-negative integer"),
      issue("$.privacy.revision", "range", "expected a positive integer"),
      issue("$.privacy.sha256", "missing", "required value is missing"),
    ]);
  });

  it("writes the wire form in field order", () => {
    const parsed = parseRide(
      ride({ ftpSuggestion: { computedFromRideId: RIDE_ID, ruleVersion: 1, watts: 220 } }),
    );
    expect(parsed.ok).toBe(true);
    if (!parsed.ok) return;
    const shuffled = Object.fromEntries(Object.entries(parsed.value).reverse()) as unknown as Ride;
    const wire = toWireRide(shuffled);
    expect(Object.keys(wire)).toEqual(Object.keys(ride()).toSpliced(10, 0, "ftpSuggestion"));
    expect(Object.keys(wire.ftpSuggestion ?? {})).toEqual([
      "watts",
      "ruleVersion",
      "computedFromRideId",
    ]);
  });
});

describe("parseRideWithRefs", () => {
  it("reports parse issues of all three parts", () => {
    expect(
      issuesOf(parseRideWithRefs({ ride: ride({ id: 1 }), ftpRecord: {}, riderScope: "x" })),
    ).toEqual([
      issue("$.ride.id", "type", "expected a string"),
      ...["id", "riderId", "watts", "recordedAt", "source"].map((k) =>
        issue(`$.ftpRecord.${k}`, "missing", "required value is missing"),
      ),
      issue("$.riderScope", "format", "expected a lowercase RFC 4122 UUID string"),
    ]);
  });

  it("reports every ownership fault", () => {
    expect(
      issuesOf(
        parseRideWithRefs({
          ride: ride(),
          ftpRecord: { ...ftpRecord, id: RIDE_ID, riderId: OTHER_RIDER },
          riderScope: OTHER_RIDER,
        }),
      ),
    ).toEqual([
      issue("$.ride.riderId", "ownership", "ride does not belong to the rider scope"),
      issue("$.ride.ftpRecordId", "ownership", "ride references a different ftp record"),
    ]);
    expect(parseRideWithRefs({ ride: ride(), ftpRecord, riderScope: RIDER }).ok).toBe(true);
  });
});

describe("detectPotentialDuplicate", () => {
  const parsed = (patch: Record<string, unknown>): Ride => {
    const result = parseRide(ride(patch));
    if (!result.ok) throw new Error(JSON.stringify(result.issues));
    return result.value;
  };
  const first = parsed({});
  const second = (patch: Record<string, unknown>) =>
    parsed({ id: "01900000-0000-7000-8000-0000000000ff", ...patch });

  it.each<[string, Record<string, unknown>, boolean]>([
    ["overlapping", { startedAt: "2026-01-01T10:30:00Z", endedAt: "2026-01-01T12:00:00Z" }, true],
    ["touching", { startedAt: "2026-01-01T11:00:00.500Z", endedAt: "2026-01-01T12:00:00Z" }, false],
    ["another rider", { riderId: OTHER_RIDER }, false],
  ])("%s rides", (_, patch, duplicate) => {
    expect(detectPotentialDuplicate(first, second(patch))).toEqual(
      duplicate
        ? { firstRideId: RIDE_ID, secondRideId: "01900000-0000-7000-8000-0000000000ff" }
        : null,
    );
  });

  it("ignores the same ride", () => {
    expect(detectPotentialDuplicate(first, first)).toBeNull();
  });
});
