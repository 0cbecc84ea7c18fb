import { describe, expect, it } from "vitest";
import { validateFitFile } from "@corvanta/fit";
import { createMulberry32 } from "./mulberry32";
import { parseScenario } from "./scenario";
import { runScenario } from "./run";
import {
  ASSESSMENT_SCENARIO,
  CANONICAL_SCENARIOS,
  ENDED_EARLY_SCENARIO,
  HR_GAPS_SCENARIO,
  PAUSE_RESUME_SCENARIO,
  SMOOTH_COMPLETED_SCENARIO,
} from "./scenarios";

function run(scenario: unknown, seed = 7) {
  const result = runScenario(scenario, seed);
  if (!result.ok) throw new Error(JSON.stringify(result.issues));
  return result.value;
}

describe("createMulberry32", () => {
  it("matches the published generator's first outputs", () => {
    const g = createMulberry32(1);
    expect(g.next()).toBe(0.6270739405881613);
    expect([g.next(), g.next()].map((x) => x * 4294967296)).toEqual([11749833, 2265367787]);
  });
  it("keeps nextInteger inside its bounds", () => {
    const g = createMulberry32(99);
    const values = Array.from({ length: 2000 }, () => g.nextInteger(-4, 4));
    expect(Math.min(...values)).toBe(-4);
    expect(Math.max(...values)).toBe(4);
  });
});

describe("canonical scenarios", () => {
  it.each<[string, string, string | null, string, number | null]>([
    ["smooth-completed", "finalized", "completed", "finalized", 1200],
    ["pause-resume", "finalized", "completed", "finalized", 1200],
    ["disconnect-reconnect", "finalized", "completed", "finalized", 1200],
    ["hr-gaps", "finalized", "completed", "finalized", 1200],
    ["ended-early", "finalized", "ended_early", "finalized", 240],
    ["two-hour-completed", "finalized", "completed", "finalized", 7200],
    ["assessment", "finalized", "completed", "finalized", 240],
  ])("%s", (name, phase, outcome, fitStatus, records) => {
    const scenario = CANONICAL_SCENARIOS.find((s) => s.name === name)!;
    const result = run(scenario);
    expect(result.finalPhase).toBe(phase);
    expect(result.fitStatus).toBe(fitStatus);
    expect(result.recordingStatus).toBe("finalizing");
    const ended = result.effectLog.find(
      (e) => e.effect.kind === "journalEvent" && e.effect.event === "ended",
    );
    expect((ended?.effect as { outcome?: string } | undefined)?.outcome ?? null).toBe(outcome);
    const summary = validateFitFile(result.fit!.bytes);
    expect(summary.ok && summary.value.recordCount).toBe(records);
  });

  it("gives the same FIT digest for the same seed and another for another seed", () => {
    const a = run(PAUSE_RESUME_SCENARIO, 42).fit!.sha256;
    expect(run(PAUSE_RESUME_SCENARIO, 42).fit!.sha256).toBe(a);
    expect(run(PAUSE_RESUME_SCENARIO, 43).fit!.sha256).not.toBe(a);
  });

  it("suggests an FTP after the assessment", () => {
    const result = run(ASSESSMENT_SCENARIO);
    expect(result.effectLog.some((e) => e.effect.kind === "suggestFtp")).toBe(true);
  });

  it("leaves heart rate out inside dropout windows", () => {
    const samples = run(HR_GAPS_SCENARIO).effectLog.flatMap((e) =>
      e.effect.kind === "journalSample" ? [e.effect] : [],
    );
    const missing = samples.filter((s) => s.heartRateBpm === undefined).map((s) => s.workoutTick);
    expect(missing.length).toBe(65);
    expect(missing).toContain(180);
    expect(missing).not.toContain(200);
  });

  it("discards without a FIT file and refuses to finalize it", () => {
    const scenario = {
      ...ENDED_EARLY_SCENARIO,
      incidents: [{ kind: "discard", atWorkoutSecond: 30 }],
    };
    const result = run(scenario);
    expect(result).toMatchObject({
      finalPhase: "discarded",
      fitStatus: "discarded",
      discardFinalizationRefused: true,
    });
    expect(result.fit).toBeUndefined();
  });

  it("stays open when control never comes back", () => {
    const scenario = {
      ...SMOOTH_COMPLETED_SCENARIO,
      incidents: [{ kind: "control-lost", atWorkoutSecond: 30 }],
    };
    expect(run(scenario)).toMatchObject({ finalPhase: "reconnecting", fitStatus: "open" });
  });
});

describe("runScenario refusals", () => {
  it.each<[string, unknown, unknown, string]>([
    ["an unknown key", { ...SMOOTH_COMPLETED_SCENARIO, extra: 1 }, 1, "unexpected-key"],
    ["a bad seed", SMOOTH_COMPLETED_SCENARIO, 2 ** 32, "range"],
    ["a fractional seed", SMOOTH_COMPLETED_SCENARIO, 1.5, "range"],
    [
      "an altered workout",
      {
        ...SMOOTH_COMPLETED_SCENARIO,
        workout: { ...SMOOTH_COMPLETED_SCENARIO.workout, contentHash: "0".repeat(64) },
      },
      1,
      "ownership",
    ],
    [
      "an incident past the end",
      { ...SMOOTH_COMPLETED_SCENARIO, incidents: [{ kind: "discard", atWorkoutSecond: 1200 }] },
      1,
      "range",
    ],
    ["a huge FTP", { ...SMOOTH_COMPLETED_SCENARIO, riderFtpWatts: 65000 }, 1, "range"],
    [
      "an incident that cannot fire",
      {
        ...SMOOTH_COMPLETED_SCENARIO,
        incidents: [
          { kind: "discard", atWorkoutSecond: 10 },
          { kind: "intensity-nudge", atWorkoutSecond: 20, deltaPercent: 5 },
        ],
      },
      1,
      "format",
    ],
    ["a missing profile", { ...SMOOTH_COMPLETED_SCENARIO, complianceBySegment: [] }, 1, "range"],
  ])("refuses %s", (_name, scenario, seed, code) => {
    const result = runScenario(scenario, seed);
    expect(result.ok).toBe(false);
    if (!result.ok) expect(result.issues[0]!.code).toBe(code);
  });

  it("checks dropout windows against their segment", () => {
    const profile = HR_GAPS_SCENARIO.complianceBySegment[0]!;
    const bad = {
      ...HR_GAPS_SCENARIO,
      complianceBySegment: [
        {
          ...profile,
          heartRate: {
            ...profile.heartRate!,
            dropoutWindows: [{ startOffsetSeconds: 1190, durationSeconds: 11 }],
          },
        },
      ],
    };
    expect(parseScenario(bad).ok).toBe(false);
  });
});
