import { describe, expect, it } from "vitest";
import { assessmentContent as assessment, contentOf, plan } from "../testing/content";
import { accept, drive, effectsOf, initialState, riding } from "../testing/engine";
import type { EngineState, JournalEventEffect, JournalSampleEffect } from "../engine/types";
import { recoverEndedEngineFromSnapshot, recoverEngineFromSnapshot } from "./recovery";
import { restoreEngineSnapshot, serializeEngineSnapshot } from "./snapshot";

const roundTrip = (state: EngineState) =>
  restoreEngineSnapshot(JSON.parse(JSON.stringify(serializeEngineSnapshot(state))));
const snapshotWith = (state: EngineState, patch: Record<string, unknown>) => ({
  ...serializeEngineSnapshot(state),
  ...patch,
});
const issuesOf = (value: unknown) => {
  const result = restoreEngineSnapshot(value);
  return result.ok ? [] : result.issues.map((i) => `${i.path} ${i.code} ${i.message}`);
};

describe("engine snapshots", () => {
  const mid = drive(riding(plan), 10_250, 20_300).state;
  const skipped = accept(mid, { kind: "skipInterval", monotonicMs: 20_300 }).state;
  const trainerless = drive(riding(plan, 10_000, { trainerless: true }), 10_250, 15_100).state;

  it.each<[string, EngineState]>([
    ["a preflight state", initialState(plan)],
    ["a riding state with pending samples", mid],
    ["a state with skips", skipped],
    ["a trainerless state", trainerless],
  ])("restores %s to an equal state", (_, state) => {
    expect(roundTrip(state)).toEqual({ ok: true, value: state });
  });

  it("writes optional keys only when they hold something", () => {
    const keys = Object.keys(serializeEngineSnapshot(mid));
    expect(keys.slice(0, 8)).toEqual([
      "snapshotSchemaVersion",
      "phase",
      "outcome",
      "content",
      "ftpWatts",
      "assessment",
      "startedAtWallMs",
      "activeWorkoutSeconds",
    ]);
    expect(keys).not.toContain("skips");
    expect(keys).not.toContain("trainerless");
    expect(Object.keys(serializeEngineSnapshot(skipped))).toContain("skips");
    expect(serializeEngineSnapshot(trainerless).trainerless).toBe(true);
  });

  it("refuses another schema version with that single issue", () => {
    expect(issuesOf({ snapshotSchemaVersion: 2, phase: "flying", content: null })).toEqual([
      "$.snapshotSchemaVersion unknown-version expected snapshot schema version 1",
    ]);
  });

  it("reports field faults with their paths", () => {
    expect(
      issuesOf(
        snapshotWith(mid, {
          phase: "coasting",
          ftpWatts: 0,
          activeMsIntoSecond: 1000,
          intensityPercent: 97,
          connectionGeneration: 1.5,
          pendingHrSamples: [{ receiptMonotonicMs: 1, heartRateBpm: 0 }],
          extra: true,
        }),
      ),
    ).toEqual([
      "$.phase unknown-status expected one of: preflight, countdown, riding, erg-off, manual-pause, reconnecting, ending, finalized, discarded",
      "$.ftpWatts range expected a positive number",
      "$.activeMsIntoSecond range expected a sub-second millisecond value",
      "$.intensityPercent range expected intensity between 50 and 150 in 5% steps",
      "$.connectionGeneration format expected a non-negative integer generation",
      "$.pendingHrSamples[0].heartRateBpm range expected a positive number",
      "$.extra unexpected-key unexpected key",
    ]);
  });

  it.each<[string, Record<string, unknown>, string[]]>([
    [
      "riding without an anchor",
      { activeTimeAnchorMs: null },
      ["$.activeTimeAnchorMs range expected an active-time anchor exactly in riding or erg-off"],
    ],
    [
      "a manual pause with an anchor",
      { phase: "manual-pause" },
      ["$.activeTimeAnchorMs range expected an active-time anchor exactly in riding or erg-off"],
    ],
    [
      "an outcome while riding and control without a trainer",
      { outcome: "completed", trainerConnected: false },
      [
        "$.outcome range expected an outcome exactly when finalized",
        "$.controlGranted range control cannot be granted without a connected trainer",
        "$.outcome range a completed outcome requires the full planned duration",
      ],
    ],
    [
      "a resume confirmation while riding",
      { pendingConfirmation: "resume", countdownEndsAtMs: 5 },
      [
        "$.countdownEndsAtMs range unexpected countdown deadline for this phase",
        "$.pendingConfirmation range a pending resume confirmation cannot coexist with a countdown deadline",
        "$.pendingConfirmation range a 'resume' confirmation only exists in manual-pause or reconnecting",
      ],
    ],
    [
      "skips the position has not passed",
      { skips: [{ fromTick: 100, toTick: 200 }] },
      ["$.skips range expected ordered skips the position passed inside a non-assessment plan"],
    ],
    [
      "eligibility without an assessment",
      { assessmentEligible: true, activeWorkoutSeconds: 901 },
      [
        "$.assessmentEligible range expected eligibility only on assessment rides",
        "$.activeWorkoutSeconds range expected active seconds within the planned duration",
      ],
    ],
  ])("refuses %s", (_, patch, issues) => {
    expect(issuesOf(snapshotWith(mid, patch))).toEqual(issues);
  });
});

describe("recovery", () => {
  const mid = drive(riding(plan), 10_250, 20_300).state;

  it("continues a riding snapshot paused, without a connection", () => {
    const result = recoverEngineFromSnapshot(serializeEngineSnapshot(mid));
    expect(result.ok && result.value.effects).toEqual([
      { kind: "journalEvent", event: "resumed-from-snapshot" },
    ]);
    expect(result.ok && result.value.state).toMatchObject({
      phase: "manual-pause",
      lastMonotonicMs: 0,
      activeTimeAnchorMs: null,
      trainerConnected: false,
      controlGranted: false,
      connectionGeneration: 0,
      lastTargetWatts: null,
      pendingTrainerSamples: [],
      activeWorkoutSeconds: mid.activeWorkoutSeconds,
      activeMsIntoSecond: mid.activeMsIntoSecond,
    });
  });

  it("finalizes a snapshot whose position reached the total, releasing a held lock first", () => {
    const done: EngineState = {
      ...initialState(plan),
      phase: "manual-pause",
      activeWorkoutSeconds: 900,
    };
    const completed = recoverEngineFromSnapshot(serializeEngineSnapshot(done));
    expect(completed.ok && completed.value.effects).toEqual([
      { kind: "journalEvent", event: "ended", outcome: "completed" },
    ]);
    const inside = drive(riding(assessment), 10_250, 10_000 + 700_000).state;
    const locked = recoverEngineFromSnapshot(
      snapshotWith(inside, {
        activeWorkoutSeconds: 1500,
        phase: "manual-pause",
        activeTimeAnchorMs: null,
      }),
    );
    expect(locked.ok && locked.value.effects).toEqual([
      { kind: "journalEvent", event: "intensity-lock-released", percent: 100 },
      { kind: "journalEvent", event: "ended", outcome: "completed" },
    ]);
    expect(locked.ok && locked.value.state).toMatchObject({
      phase: "finalized",
      lockedIntensityPercent: null,
    });
  });

  it("makes an assessment interrupted inside its scored interval ineligible", () => {
    const inside = drive(riding(assessment), 10_250, 10_000 + 700_000).state;
    const result = recoverEngineFromSnapshot(serializeEngineSnapshot(inside));
    expect(result.ok && result.value.state.assessmentEligible).toBe(false);
    const before = drive(riding(assessment), 10_250, 10_000 + 100_000).state;
    const early = recoverEngineFromSnapshot(serializeEngineSnapshot(before));
    expect(early.ok && early.value.state.assessmentEligible).toBe(true);
  });

  it("keeps preflight and terminal states", () => {
    const pre = recoverEngineFromSnapshot(serializeEngineSnapshot(initialState(plan)));
    expect(pre.ok && pre.value).toEqual({ state: initialState(plan), effects: [] });
    const finished = drive(riding(contentOf([[60, 50]])), 10_250, 80_000).state;
    const fin = recoverEngineFromSnapshot(serializeEngineSnapshot(finished));
    expect(fin.ok && fin.value).toEqual({ state: finished, effects: [] });
  });

  it("finalizes an ending snapshot whose early end is already journalled", () => {
    const ending = accept(mid, { kind: "requestEnd", monotonicMs: 20_300 }).state;
    const snapshot = serializeEngineSnapshot(ending);
    const result = recoverEndedEngineFromSnapshot(snapshot, "ended_early");
    expect(result.ok && result.value.effects).toEqual([]);
    expect(result.ok && result.value.state).toMatchObject({
      phase: "finalized",
      outcome: "ended_early",
      lastMonotonicMs: 0,
    });
    expect(recoverEndedEngineFromSnapshot(snapshot, "completed")).toEqual(
      recoverEngineFromSnapshot(snapshot),
    );
    const ridingSnapshot = serializeEngineSnapshot(mid);
    expect(recoverEndedEngineFromSnapshot(ridingSnapshot, "ended_early")).toEqual(
      recoverEngineFromSnapshot(ridingSnapshot),
    );
  });

  describe("an end journalled after the checkpoint", () => {
    const ergOffAt = (t: number) =>
      accept(drive(riding(assessment), 10_250, t).state, { kind: "requestErgOff", monotonicMs: t })
        .state;
    const journalled = (effects: readonly { kind: string }[]) =>
      effects.filter((e) => e.kind === "journalSample" || e.kind === "journalEvent") as (
        JournalSampleEffect | JournalEventEffect
      )[];

    it.each<[string, EngineState, boolean]>([
      ["riding before the scored interval", drive(riding(assessment), 10_250, 500_000).state, true],
      ["riding inside the scored interval", drive(riding(assessment), 10_250, 900_000).state, true],
      [
        "riding after the scored interval",
        drive(riding(assessment), 10_250, 1_490_000).state,
        true,
      ],
      ["in ERG Off before the scored interval", ergOffAt(500_000), false],
    ])("reaches the engine's own end from a checkpoint %s", (_, checkpoint, eligible) => {
      const rest = drive(checkpoint, checkpoint.lastMonotonicMs + 250, 1_600_000);
      const after = journalled(effectsOf(rest.log));
      expect(after.at(-1)).toEqual({ kind: "journalEvent", event: "ended", outcome: "completed" });
      const result = recoverEndedEngineFromSnapshot(
        serializeEngineSnapshot(checkpoint),
        "completed",
        after.slice(0, -1),
      );
      expect(result.ok && result.value.effects).toEqual([]);
      const pick = ({ phase, outcome, activeWorkoutSeconds, assessmentEligible }: EngineState) => ({
        phase,
        outcome,
        activeWorkoutSeconds,
        assessmentEligible,
      });
      expect(result.ok && pick(result.value.state)).toEqual(pick(rest.state));
      expect(rest.state.assessmentEligible).toBe(eligible);
    });

    it("restores as after a crash when an event the journal cannot replay came after the checkpoint", () => {
      const checkpoint = drive(riding(assessment), 10_250, 500_000).state;
      const snapshot = serializeEngineSnapshot(checkpoint);
      const paused: JournalEventEffect = { kind: "journalEvent", event: "paused" };
      expect(recoverEndedEngineFromSnapshot(snapshot, "ended_early", [paused])).toEqual(
        recoverEngineFromSnapshot(snapshot),
      );
    });
  });
});
