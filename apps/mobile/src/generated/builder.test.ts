import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { verifyContentHash } from "@corvanta/domain";
import { buildGeneratedWorkout, GENERATED_WORKOUT_LIMITS } from "./builder";
import { parseWorkoutRow, riderWorkoutRow } from "./rows";
import { sampleDesign, testSha256, workoutId } from "./testing";

const ID = workoutId(1);
const build = (design: unknown, id = ID) =>
  buildGeneratedWorkout(design, { id, sha256: testSha256 });
const issuesOf = (design: unknown) => {
  const result = build(design);
  return result.ok ? [] : result.issues.map(({ path, code, message }) => ({ path, code, message }));
};
const oneSecondSegments = (n: number) =>
  Array.from({ length: n }, () => ({ durationSeconds: 1, startFtpPercent: 60, endFtpPercent: 60 }));
const cuesOf = (n: number, text = "Go") =>
  Array.from({ length: n }, (_, i) => ({ tickSeconds: i % 60, text }));

describe("buildGeneratedWorkout", () => {
  it("lays segments end to end, sorts cues, trims texts and hashes the content", () => {
    const result = build(
      sampleDesign({
        name: "  Tempo pairs ",
        timedInstructions: [
          { tickSeconds: 540, text: " Hold " },
          { tickSeconds: 300, text: "A" },
          { tickSeconds: 300, text: "B" },
        ],
      }),
    );
    expect(result.ok).toBe(true);
    if (!result.ok) return;
    const w = result.value;
    expect(w.name).toBe("Tempo pairs");
    expect(w.content.segments.map((s) => s.startTick)).toEqual([0, 300, 540, 660, 900]);
    expect(w.content.timedInstructions).toEqual([
      { tickSeconds: 300, text: "A" },
      { tickSeconds: 300, text: "B" },
      { tickSeconds: 540, text: "Hold" },
    ]);
    expect(w.durationSeconds).toBe(1080);
    expect(w.content.workoutVersionId).toBe(ID);
    expect(verifyContentHash(w.content, testSha256).ok).toBe(true);
    expect(w.zoneFocus).toBeGreaterThanOrEqual(1);
    expect(w.plannedIntensityFactor).toBeGreaterThan(0.5);
    expect(Object.isFrozen(w)).toBe(true);
  });

  it("leaves the cues out of the content when there are none", () => {
    const result = build(sampleDesign({ timedInstructions: [] }));
    expect(result.ok && result.value.content.timedInstructions).toBeUndefined();
  });

  const L = GENERATED_WORKOUT_LIMITS;
  const cue = (text: string) => [{ tickSeconds: 10, text }];
  it.each([
    ["name at its limit", { name: "n".repeat(L.nameLength) }, []],
    [
      "name over its limit",
      { name: "n".repeat(L.nameLength + 1) },
      [{ path: "$.name", code: "range", message: "expected at most 120 characters" }],
    ],
    [
      "blank name",
      { name: "   " },
      [{ path: "$.name", code: "format", message: "expected a non-empty name" }],
    ],
    [
      "link in the name, any case",
      { name: "See HTTPS://x.example" },
      [{ path: "$.name", code: "format", message: "expected plain text without links" }],
    ],
    ["empty description", { description: "" }, []],
    ["description at its limit", { description: "d".repeat(L.descriptionLength) }, []],
    [
      "description over its limit",
      { description: "d".repeat(L.descriptionLength + 1) },
      [{ path: "$.description", code: "range", message: "expected at most 2000 characters" }],
    ],
    [
      "markup in the description",
      { description: "a <b>bold</b> plan" },
      [{ path: "$.description", code: "format", message: "expected plain text without links" }],
    ],
    ["cue at its limit", { timedInstructions: cue("c".repeat(L.cueLength)) }, []],
    [
      "cue over its limit with a link",
      { timedInstructions: cue(`http://${"c".repeat(L.cueLength)}`) },
      [
        {
          path: "$.timedInstructions[0].text",
          code: "range",
          message: "expected at most 160 characters",
        },
        {
          path: "$.timedInstructions[0].text",
          code: "format",
          message: "expected plain text without links",
        },
      ],
    ],
    [
      "blank cue",
      { timedInstructions: cue(" ") },
      [
        {
          path: "$.timedInstructions[0].text",
          code: "format",
          message: "expected a non-empty cue",
        },
      ],
    ],
    ["segments at their limit", { segments: oneSecondSegments(L.segments) }, []],
    [
      "segments over their limit, each valid",
      { segments: oneSecondSegments(L.segments + 1) },
      [{ path: "$.segments", code: "range", message: "too many segments" }],
    ],
    ["cues at their limit", { timedInstructions: cuesOf(L.cues) }, []],
    [
      "cues over their limit",
      { timedInstructions: cuesOf(L.cues + 1) },
      [{ path: "$.timedInstructions", code: "range", message: "too many cues" }],
    ],
    [
      "every text fault at once",
      { name: "", description: "<", segments: oneSecondSegments(L.segments + 1) },
      [
        { path: "$.name", code: "format", message: "expected a non-empty name" },
        { path: "$.description", code: "format", message: "expected plain text without links" },
        { path: "$.segments", code: "range", message: "too many segments" },
      ],
    ],
  ])("%s", (_, overrides, expected) => {
    expect(issuesOf(sampleDesign(overrides))).toEqual(expected);
  });

  it.each([
    [
      "a fractional duration",
      { segments: [{ durationSeconds: 60.5, startFtpPercent: 50, endFtpPercent: 50 }] },
      "$.segments[0].durationSeconds",
    ],
    [
      "a zero duration",
      {
        segments: [
          { durationSeconds: 0, startFtpPercent: 50, endFtpPercent: 50 },
          ...oneSecondSegments(60),
        ],
      },
      "$.segments[0].durationSeconds",
    ],
    [
      "a workout under a minute",
      { segments: oneSecondSegments(59), timedInstructions: [] },
      "$.segments",
    ],
    [
      "a cue after the end",
      { segments: oneSecondSegments(60), timedInstructions: [{ tickSeconds: 61, text: "x" }] },
      "$.timedInstructions[0].tickSeconds",
    ],
    [
      "a percent above 300",
      { segments: [{ durationSeconds: 60, startFtpPercent: 301, endFtpPercent: 50 }] },
      "$.segments[0].startFtpPercent",
    ],
  ])("refuses %s through the content parser", (_, overrides, path) => {
    expect(issuesOf(sampleDesign(overrides)).map((i) => i.path)).toContain(path);
  });

  it.each([
    ["a missing member", { name: "x", description: "", segments: [] }],
    ["an unknown member", { ...sampleDesign(), extra: 1 }],
    [
      "a text cue tick",
      { ...sampleDesign(), timedInstructions: [{ tickSeconds: "5", text: "x" }] },
    ],
    ["not an object", "workout"],
  ])("refuses a design with %s", (_, design) => {
    expect(build(design).ok).toBe(false);
  });

  it("refuses an id that is not a workout version id", () => {
    expect(build(sampleDesign(), "not-an-id").ok).toBe(false);
  });
});

const segmentArb = fc.record({
  durationSeconds: fc.integer({ min: 1, max: 900 }),
  startFtpPercent: fc.double({ min: 0, max: 300, noNaN: true }),
  endFtpPercent: fc.double({ min: 0, max: 300, noNaN: true }),
});
const textArb = (max: number) =>
  fc.string({ minLength: 1, maxLength: max }).filter((s) => s.trim().length > 0);
const designArb = fc.record({
  name: textArb(40),
  description: fc.string({ maxLength: 60 }),
  segments: fc.array(segmentArb, { minLength: 1, maxLength: 12 }),
  timedInstructions: fc.array(
    fc.record({ tickSeconds: fc.integer({ min: 0, max: 60 }), text: textArb(30) }),
    { maxLength: 6 },
  ),
});

describe("rider_workouts rows", () => {
  const CREATED = "2026-12-27T12:00:00.000Z";
  const rowOf = (design = sampleDesign()) => {
    const built = build(design);
    if (!built.ok) throw new Error("fixture does not build");
    return {
      workout: built.value,
      row: { ...riderWorkoutRow(built.value, "acct"), created_at: CREATED },
    };
  };

  it("brings every design that builds back as the same workout", () => {
    fc.assert(
      fc.property(designArb, (design) => {
        const built = build(design);
        fc.pre(built.ok);
        if (!built.ok) return;
        const row = JSON.parse(
          JSON.stringify({ ...riderWorkoutRow(built.value, "acct"), created_at: CREATED }),
        );
        const back = parseWorkoutRow(row, testSha256);
        expect(back).not.toBeNull();
        const { createdAt, hiddenAt, ...workout } = back!;
        expect(workout).toEqual(built.value);
        expect([createdAt, hiddenAt]).toEqual([CREATED, null]);
      }),
      { numRuns: 150 },
    );
  });

  it("keeps instants of any offset as UTC text", () => {
    const { row } = rowOf();
    const back = parseWorkoutRow(
      { ...row, created_at: "2026-12-27T13:00:00.123456+01:00", hidden_at: "2026-12-28T00:00:00Z" },
      testSha256,
    );
    expect([back?.createdAt, back?.hiddenAt]).toEqual([
      "2026-12-27T12:00:00.123Z",
      "2026-12-28T00:00:00.000Z",
    ]);
  });

  it("keeps a planned TSS off by less than a millionth", () => {
    const { row, workout } = rowOf();
    expect(
      parseWorkoutRow({ ...row, planned_tss: workout.plannedTss + 0.0000005 }, testSha256),
    ).not.toBeNull();
  });

  it.each([
    [
      "planned TSS 0.00001 off",
      (r: Record<string, unknown>) => ({ ...r, planned_tss: (r.planned_tss as number) + 0.00001 }),
    ],
    [
      "intensity factor 0.00001 off",
      (r: Record<string, unknown>) => ({
        ...r,
        planned_intensity_factor: (r.planned_intensity_factor as number) - 0.00001,
      }),
    ],
    [
      "another content hash",
      (r: Record<string, unknown>) => ({ ...r, content_hash: "a".repeat(64) }),
    ],
    ["another duration", (r: Record<string, unknown>) => ({ ...r, duration_seconds: 1 })],
    ["another zone focus", (r: Record<string, unknown>) => ({ ...r, zone_focus: 7 })],
    ["an untrimmed name", (r: Record<string, unknown>) => ({ ...r, name: `${r.name as string} ` })],
    [
      "a link in the description",
      (r: Record<string, unknown>) => ({ ...r, description: "https://x" }),
    ],
    ["segments not an array", (r: Record<string, unknown>) => ({ ...r, segments: {} })],
    ["cues missing", (r: Record<string, unknown>) => ({ ...r, timed_instructions: null })],
    ["a number id", (r: Record<string, unknown>) => ({ ...r, id: 7 })],
    ["no creation instant", (r: Record<string, unknown>) => ({ ...r, created_at: undefined })],
    [
      "a local creation time",
      (r: Record<string, unknown>) => ({ ...r, created_at: "2026-12-27T12:00:00" }),
    ],
    [
      "a hiding instant that is no instant",
      (r: Record<string, unknown>) => ({ ...r, hidden_at: "soon" }),
    ],
  ])("drops a row with %s", (_, change) => {
    const { row } = rowOf();
    expect(parseWorkoutRow(change(row), testSha256)).toBeNull();
  });
});
