import { describe, expect, it } from "vitest";
import type { RideListing, RideReview, ReviewSummary } from "../../finalizer/index";
import { initial } from "../../program/index";
import type { LocalRide } from "../../rider/schemas";
import { threeStepContent } from "../../ride/testing";
import { courseFor, cuePreferencesOf, loadGhost } from "./tools";

const content = threeStepContent();
const OTHER_HASH = "0".repeat(64);

const ride = (rideId: string, startedAt: string, patch: Partial<LocalRide> = {}) =>
  ({
    rideId,
    workoutVersionId: content.workoutVersionId,
    contentHash: content.contentHash,
    ftpWatts: 240,
    startedAt,
    ...patch,
  }) as LocalRide;

const summaryOf = (watts: number): ReviewSummary => ({
  intervals: [],
  trace: [
    {
      start: 0,
      duration: 10,
      active: 10,
      valid: 10,
      matched: 10,
      target: 150,
      watts,
      rpm: 90,
      bpm: null,
    },
  ],
  best: [],
  changes: [],
  zones: [],
  drift: null,
  valid: 10,
  matched: 10,
});

const listing = (rides: LocalRide[]): RideListing => ({
  ok: true,
  value: { rides, cleanupPending: false },
});

describe("loadGhost", () => {
  const reviews: Record<string, RideReview> = {
    early: { summary: summaryOf(110), rpe: null, note: "" },
    late: { summary: summaryOf(140), rpe: null, note: "" },
    other: { summary: summaryOf(300), rpe: null, note: "" },
    bare: { summary: null, rpe: null, note: "" },
  };
  const review = async (rideId: string) => reviews[rideId]!;

  it.each([
    [
      "the latest start of the same workout, whatever the listing order, other contents aside",
      [
        ride("late", "2026-12-20T09:00:00.000Z"),
        ride("other", "2026-12-26T09:00:00.000Z", { contentHash: OTHER_HASH }),
        ride("early", "2026-12-01T09:00:00.000Z"),
      ],
      { watts: 140, ftpWatts: 240 },
    ],
    [
      "nothing for another version of the same content",
      [
        ride("late", "2026-12-20T09:00:00.000Z", {
          workoutVersionId: "0194a000-0000-7000-8000-00000000b777",
        }),
      ],
      null,
    ],
    [
      "nothing when the latest ride has no summary",
      [ride("bare", "2026-12-20T09:00:00.000Z")],
      null,
    ],
    ["nothing without rides", [], null],
  ])("%s", async (_, rides, expected) => {
    const ghost = await loadGhost({ rides: async () => listing(rides), review }, content);
    expect(
      ghost === null ? null : { watts: ghost.summary.trace[0]!.watts, ftpWatts: ghost.ftpWatts },
    ).toEqual(expected);
  });

  it.each([
    [
      "a failed listing",
      async (): Promise<RideListing> => ({ ok: false, failure: { kind: "io" } as never }),
    ],
    ["a listing that rejects", (): Promise<RideListing> => Promise.reject(new Error("io"))],
    [
      "a finalizer that is not there",
      (): Promise<RideListing> => {
        throw new Error("Rider partition is unavailable.");
      },
    ],
  ])("fails silently on %s", async (_, rides) => {
    expect(await loadGhost({ rides, review }, content)).toBeNull();
  });
});

describe("the program's part in the ride tools", () => {
  it("matches a course by version id and content hash", () => {
    const grades = [1, 2, 3];
    const program = {
      ...initial,
      courses: [
        { version: content.workoutVersionId, hash: OTHER_HASH, grades: [0, 0, 0] },
        { version: content.workoutVersionId, hash: content.contentHash, grades },
      ],
    };
    expect(courseFor(program, content)?.grades).toBe(grades);
    expect(courseFor({ ...program, courses: program.courses.slice(0, 1) }, content)).toBeNull();
    expect(courseFor(null, content)).toBeNull();
  });

  it.each([
    [{}, false, { style: "professional", voice: null, cues: true, comments: true }],
    [{}, true, { style: "professional", voice: null, cues: false, comments: false }],
    [
      { voice: "alloy", style: "minimal", cues: 0, comments: 1 },
      false,
      { style: "minimal", voice: "alloy", cues: false, comments: true },
    ],
  ] as const)("cue preferences of %o, muted %s", (patch, muted, expected) => {
    expect(cuePreferencesOf({ ...initial, ...patch }, muted)).toEqual(expected);
  });
});
