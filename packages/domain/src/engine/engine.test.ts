import { describe, expect, it } from "vitest";
import { assessmentContent, contentOf, plan } from "../testing/content";
import {
  GENERATION,
  accept,
  connected,
  drive,
  effectsOf,
  initialState,
  riding,
} from "../testing/engine";
import {
  applyEngineEvent,
  cancelPendingReentry,
  createInitialEngineState,
  startAfterPreflightCountdown,
} from "./engine";
import { currentTargetWatts, recordingStatusOf, workoutTickOf } from "./derive";
import type { EngineEffect, EngineEvent, EngineState } from "./types";

const sixty = contentOf([
  [30, 50],
  [30, 100],
]);
const journal = (event: string, extra: Record<string, unknown> = {}) => ({
  kind: "journalEvent",
  event,
  ...extra,
});
const intentOf = (name: string, targetWatts?: number) =>
  targetWatts === undefined
    ? { kind: "trainerIntent", intent: name }
    : { kind: "trainerIntent", intent: name, targetWatts };
const samplesOf = (effects: readonly EngineEffect[]) =>
  effects.filter((e) => e.kind === "journalSample");
const ev = (kind: string, monotonicMs: number, extra: Record<string, unknown> = {}) =>
  ({ kind, monotonicMs, ...extra }) as unknown as EngineEvent;

describe("createInitialEngineState", () => {
  it("reports every fault together", () => {
    const result = createInitialEngineState({
      content: assessmentContent,
      ftpWatts: 0,
      assessment: false,
      trainerless: true,
      startedAtWallMs: -1,
      snapshotSchemaVersion: 2,
    });
    expect(result.ok ? [] : result.issues.map((i) => [i.path, i.code])).toEqual([
      ["$.snapshotSchemaVersion", "unknown-version"],
      ["$.ftpWatts", "range"],
      ["$.startedAtWallMs", "range"],
      ["$.assessment", "range"],
    ]);
    const trainerless = createInitialEngineState({
      content: assessmentContent,
      ftpWatts: 250,
      assessment: true,
      trainerless: true,
      startedAtWallMs: 0,
      snapshotSchemaVersion: 1,
    });
    expect(trainerless.ok ? null : trainerless.issues).toEqual([
      { path: "$.trainerless", code: "range", message: "an FTP assessment needs a trainer" },
    ]);
  });

  it("builds the preflight state with its fields in order", () => {
    const s = initialState(sixty);
    expect(Object.keys(s)).toEqual([
      "phase",
      "outcome",
      "content",
      "ftpWatts",
      "assessment",
      "trainerless",
      "startedAtWallMs",
      "activeWorkoutSeconds",
      "skips",
      "lastMonotonicMs",
      "activeTimeAnchorMs",
      "activeMsIntoSecond",
      "intensityPercent",
      "pendingConfirmation",
      "countdownEndsAtMs",
      "connectionGeneration",
      "trainerConnected",
      "controlGranted",
      "hrConnected",
      "lastTrainerEvidenceMs",
      "pendingTrainerSamples",
      "pendingHrSamples",
      "lastTargetWatts",
      "assessmentEligible",
      "lockedIntensityPercent",
    ]);
    expect(recordingStatusOf(s)).toBe("recording");
  });
});

describe("golden 60-second ride", () => {
  const ready = connected(initialState(sixty));
  const started = startAfterPreflightCountdown(ready, 10_000);
  const run = drive(started.state, 10_250, 80_000, { powerAt: (t) => 100 + Math.floor(t / 1000) });

  it("starts without a request-control intent", () => {
    expect(started.effects).toEqual([
      journal("ride-started"),
      journal("countdown-finished"),
      intentOf("start-resume"),
      intentOf("set-target-power", 100),
      journal("target-changed", { watts: 100 }),
    ]);
  });

  it("emits the first sample at 11,000 for tick 0", () => {
    const first = run.log.find((l) => samplesOf(l.effects).length > 0);
    expect(first?.t).toBe(11_000);
    expect(first?.effects.slice(0, 2)).toEqual([
      {
        kind: "journalSample",
        workoutTick: 0,
        activeSecondOrdinal: 0,
        powerWatts: 110,
        cadenceRpm: 90,
        receiptMonotonicMs: 10_500,
        targetWatts: 100,
        intensityPercent: 100,
        ergOn: true,
      },
      { kind: "metricsSample", powerWatts: 110, cadenceRpm: 90 },
    ]);
    expect(Object.keys(first?.effects[0] ?? {})).toEqual([
      "kind",
      "workoutTick",
      "activeSecondOrdinal",
      "powerWatts",
      "cadenceRpm",
      "receiptMonotonicMs",
      "targetWatts",
      "intensityPercent",
      "ergOn",
    ]);
  });

  it("finalizes completed at 70,000 with stop and ended last", () => {
    const last = run.log[run.log.length - 1]!;
    expect(last.t).toBe(70_000);
    expect(last.effects.slice(-2)).toEqual([
      intentOf("stop"),
      journal("ended", { outcome: "completed" }),
    ]);
    expect(run.state).toMatchObject({
      phase: "finalized",
      outcome: "completed",
      activeWorkoutSeconds: 60,
    });
    expect(recordingStatusOf(run.state)).toBe("finalizing");
    const samples = samplesOf(effectsOf(run.log));
    expect(samples.map((s) => s.activeSecondOrdinal)).toEqual(
      Array.from({ length: 60 }, (_, i) => i),
    );
    expect(samples[30]?.targetWatts).toBe(200);
  });

  it("changes the target once and keeps it alive every 5 seconds", () => {
    const intents = effectsOf(run.log).filter(
      (e) => e.kind === "trainerIntent" || e.kind === "journalEvent",
    );
    const before30 = intents.slice(
      0,
      intents.findIndex((e) => "watts" in e),
    );
    expect(before30).toEqual([
      ...Array.from({ length: 5 }, () => intentOf("set-target-power", 100)),
      intentOf("set-target-power", 200),
    ]);
    const at = run.log.find((l) => l.effects.some((e) => "watts" in e));
    expect(at?.t).toBe(40_000);
    expect(at?.effects.slice(-2)).toEqual([
      intentOf("set-target-power", 200),
      journal("target-changed", { watts: 200 }),
    ]);
  });
});

describe("countdown and ERG re-entry", () => {
  it("counts down after start and lands at its end", () => {
    const s = connected(initialState(sixty));
    const started = accept(s, ev("start", 1000));
    expect(started.effects).toEqual([journal("ride-started"), intentOf("request-control")]);
    expect(accept(started.state, ev("advanceTo", 3999)).effects).toEqual([]);
    const landed = accept(started.state, ev("advanceTo", 5200));
    expect(landed.effects.slice(0, 4)).toEqual([
      journal("countdown-finished"),
      intentOf("start-resume"),
      intentOf("set-target-power", 100),
      journal("target-changed", { watts: 100 }),
    ]);
    expect(samplesOf(landed.effects)).toHaveLength(1);
    expect(landed.state).toMatchObject({
      phase: "riding",
      activeTimeAnchorMs: 5200,
      activeMsIntoSecond: 200,
    });
  });

  it("turns ERG off and back on through a confirmed countdown", () => {
    let s = drive(riding(plan), 10_250, 20_000).state;
    const off = accept(s, ev("requestErgOff", 20_000));
    expect(off.effects).toEqual([journal("erg-off"), intentOf("stop")]);
    s = accept(off.state, ev("requestErgOn", 20_100)).state;
    expect(applyEngineEvent(s, ev("requestErgOn", 20_100)).rejection?.code).toBe("duplicate");
    s = accept(s, ev("confirmErgOn", 20_200)).state;
    expect(applyEngineEvent(s, ev("skipInterval", 20_200)).rejection?.code).toBe("not-confirmable");
    const landed = accept(s, ev("advanceTo", 24_100));
    expect(
      landed.effects.filter((e) => e.kind !== "journalSample" && e.kind !== "metricsSample"),
    ).toEqual([
      journal("erg-on"),
      intentOf("start-resume"),
      intentOf("set-target-power", 100),
      journal("target-changed", { watts: 100 }),
    ]);
    expect(samplesOf(landed.effects).map((x) => x.ergOn)).toEqual([false, false, false, true]);
    expect(landed.state).toMatchObject({ phase: "riding", countdownEndsAtMs: null });
  });

  it("cancels a pending resume", () => {
    let s = accept(riding(plan), ev("manualPause", 12_000)).state;
    s = accept(s, ev("requestResume", 12_100)).state;
    s = accept(s, ev("confirmResume", 12_200)).state;
    const cancelled = cancelPendingReentry(s, 16_000);
    expect(cancelled.rejection).toBeUndefined();
    expect(cancelled.state).toMatchObject({
      phase: "manual-pause",
      countdownEndsAtMs: null,
      lastMonotonicMs: 16_000,
    });
    expect(cancelPendingReentry(riding(plan), 10_000).rejection?.code).toBe("illegal-phase");
    expect(cancelPendingReentry(s, 1).rejection?.code).toBe("out-of-range");
  });

  it("resumes a paused ride where its unfinished second stopped", () => {
    let s = accept(riding(plan), ev("advanceTo", 12_400)).state;
    expect(s.activeMsIntoSecond).toBe(400);
    const paused = accept(s, ev("manualPause", 12_400));
    expect(paused.effects).toEqual([journal("paused"), intentOf("pause")]);
    s = accept(paused.state, ev("requestResume", 20_000)).state;
    s = accept(s, ev("confirmResume", 20_000)).state;
    const resumed = accept(s, ev("advanceTo", 23_600));
    expect(resumed.effects[0]).toEqual(journal("resumed"));
    expect(samplesOf(resumed.effects).map((x) => x.activeSecondOrdinal)).toEqual([2]);
    expect(resumed.state.activeMsIntoSecond).toBe(0);
  });
});

describe("trainer silence", () => {
  it.each<[number, number | null]>([
    [14_999, 14_999],
    [15_000, 10_000],
  ])("a sample received at %s leaves evidence %s", (receipt, evidence) => {
    const s = riding(plan);
    const next = accept(
      s,
      ev("trainerSample", 10_000, {
        connectionGeneration: GENERATION,
        receiptMonotonicMs: receipt,
        powerWatts: 100,
      }),
    );
    expect(next.state.lastTrainerEvidenceMs).toBe(evidence);
    expect(next.state.lastMonotonicMs).toBe(10_000);
    const later = accept(next.state, ev("advanceTo", 15_000));
    expect(later.state.phase).toBe(evidence === 10_000 ? "reconnecting" : "riding");
  });

  it("stops the advance at the silence deadline", () => {
    const step = accept(riding(plan), ev("advanceTo", 17_300));
    expect(samplesOf(step.effects)).toHaveLength(5);
    expect(step.effects.slice(-2)).toEqual([journal("reconnect-started"), intentOf("pause")]);
    expect(step.state).toMatchObject({
      phase: "reconnecting",
      activeWorkoutSeconds: 5,
      activeMsIntoSecond: 0,
      controlGranted: false,
      trainerConnected: true,
      lastTrainerEvidenceMs: null,
      activeTimeAnchorMs: null,
      lastMonotonicMs: 17_300,
    });
    const regained = accept(
      step.state,
      ev("trainerControlGranted", 17_400, { generation: GENERATION }),
    );
    expect(regained.effects).toEqual([journal("control-regained")]);
    expect(regained.state.phase).toBe("reconnecting");
  });
});

describe("samples", () => {
  const sample = (receipt: number, powerWatts: number, t = 10_000) =>
    ev("trainerSample", t, {
      connectionGeneration: GENERATION,
      receiptMonotonicMs: receipt,
      powerWatts,
    });

  it.each([[[10_300, 10_700]], [[10_700, 10_300]]])(
    "the later receipt of one second wins (%j)",
    (receipts) => {
      let s = riding(plan);
      for (const r of receipts) s = accept(s, sample(r, r === 10_700 ? 222 : 111)).state;
      expect(s.pendingTrainerSamples).toEqual([{ receiptMonotonicMs: 10_700, powerWatts: 222 }]);
      const advanced = accept(s, ev("advanceTo", 11_000));
      expect(samplesOf(advanced.effects)[0]).toMatchObject({
        powerWatts: 222,
        receiptMonotonicMs: 10_700,
      });
    },
  );

  it("keeps samples of later seconds apart and drops closed ones", () => {
    let s = accept(riding(plan), ev("advanceTo", 11_200)).state;
    s = accept(s, sample(10_900, 1, 11_200)).state;
    s = accept(s, sample(11_100, 2, 11_200)).state;
    s = accept(s, sample(12_500, 3, 11_200)).state;
    expect(s.pendingTrainerSamples.map((p) => p.powerWatts)).toEqual([2, 3]);
    const advanced = accept(s, ev("advanceTo", 13_000));
    expect(samplesOf(advanced.effects).map((x) => x.powerWatts)).toEqual([2, 3]);
  });

  it.each<[string, EngineEvent, string]>([
    ["negative power", sample(10_100, -1), "out-of-range"],
    [
      "a stale generation",
      ev("trainerSample", 10_000, { connectionGeneration: 0, receiptMonotonicMs: 10_100 }),
      "stale-generation",
    ],
    [
      "a fractional generation",
      ev("trainerSample", 10_000, { connectionGeneration: 0.5, receiptMonotonicMs: 10_100 }),
      "out-of-range",
    ],
    [
      "a zero heart rate",
      ev("hrSample", 10_000, { receiptMonotonicMs: 10_100, heartRateBpm: 0 }),
      "out-of-range",
    ],
    ["time running backwards", ev("advanceTo", 9_999), "out-of-range"],
    ["an unknown kind", ev("fly", 10_000), "out-of-range"],
    ["an inherited kind", ev("toString", 10_000), "out-of-range"],
  ])("refuses %s", (_, event, code) => {
    const s = riding(plan);
    const t = applyEngineEvent(s, event);
    expect(t.rejection?.code).toBe(code);
    expect(t.state).toBe(s);
    expect(t.effects).toEqual([]);
  });

  it("counts heart rate without a connected monitor", () => {
    let s = riding(plan);
    s = accept(s, ev("hrSample", 10_000, { receiptMonotonicMs: 10_400, heartRateBpm: 130 })).state;
    const advanced = accept(s, ev("advanceTo", 11_000));
    expect(advanced.effects[1]).toEqual({ kind: "metricsSample", heartRateBpm: 130 });
  });
});

describe("rider controls", () => {
  it.each<[number, number, number | string]>([
    [55, -10, 50],
    [50, -5, "intensity is already at its bound"],
    [150, 5, "intensity is already at its bound"],
    [100, 10, "expected a 5% step or a 10% reduction"],
    [100, 5, 105],
  ])("intensity %s with delta %s", (from, delta, expected) => {
    const s = { ...riding(plan), intensityPercent: from };
    const t = applyEngineEvent(s, ev("adjustIntensity", 10_000, { deltaPercent: delta }));
    if (typeof expected === "string") {
      expect(t.rejection?.message).toBe(expected);
    } else {
      expect(t.state.intensityPercent).toBe(expected);
      expect(t.effects).toEqual([
        journal("intensity-changed", { percent: expected }),
        intentOf("set-target-power", currentTargetWatts(t.state)),
        journal("target-changed", { watts: currentTargetWatts(t.state) }),
      ]);
    }
  });

  it("ends from riding with a pause, from a pause without effects", () => {
    const s = riding(plan);
    expect(accept(s, ev("requestEnd", 10_000)).effects).toEqual([
      journal("paused"),
      intentOf("pause"),
    ]);
    const paused = accept(s, ev("manualPause", 10_000)).state;
    const ending = accept(paused, ev("requestEnd", 10_000));
    expect(ending.effects).toEqual([]);
    expect(
      applyEngineEvent(ending.state, ev("endChoice", 10_000, { choice: "save-ended-early" }))
        .rejection,
    ).toEqual({
      code: "out-of-range",
      message: "saving with zero active seconds is a discard, not a Ride",
    });
    expect(
      applyEngineEvent(ending.state, ev("endChoice", 10_000, { choice: "later" })).rejection
        ?.message,
    ).toBe("unknown end choice");
    expect(accept(ending.state, ev("endChoice", 10_000, { choice: "continue" })).state.phase).toBe(
      "manual-pause",
    );
    const discarded = accept(ending.state, ev("endChoice", 10_000, { choice: "discard" }));
    expect(discarded.effects).toEqual([intentOf("stop"), journal("discarded")]);
    expect(applyEngineEvent(discarded.state, ev("advanceTo", 10_000)).rejection).toEqual({
      code: "illegal-phase",
      message: "no events are legal in terminal phase 'discarded'",
    });
  });

  it("saves an early end", () => {
    const s = drive(riding(plan), 10_250, 20_000).state;
    const ending = accept(s, ev("requestEnd", 20_000)).state;
    const saved = accept(ending, ev("endChoice", 20_000, { choice: "save-ended-early" }));
    expect(saved.effects).toEqual([intentOf("stop"), journal("ended", { outcome: "ended_early" })]);
    expect(saved.state).toMatchObject({ phase: "finalized", outcome: "ended_early" });
  });
});

describe("jumps", () => {
  const at = (activeWorkoutSeconds: number, skips: EngineState["skips"] = []): EngineState => ({
    ...riding(plan),
    activeWorkoutSeconds,
    skips,
  });

  it.each<[string, EngineState, EngineEvent, number | string]>([
    ["skip to the next step", at(10), ev("skipInterval", 10_000), 300],
    [
      "skip past the last step start",
      at(700),
      ev("skipInterval", 10_000),
      "there is no next interval",
    ],
    ["rewind 2 s into a step", at(302), ev("rewindInterval", 10_000), 0],
    ["rewind 3 s into a step", at(303), ev("rewindInterval", 10_000), 300],
    ["rewind at tick 0", at(0), ev("rewindInterval", 10_000), "the ride is at its first second"],
    ["seek ahead", at(10), ev("seekTo", 10_000, { tick: 700 }), 700],
    [
      "seek to the same tick",
      at(10),
      ev("seekTo", 10_000, { tick: 10 }),
      "a seek lands on another whole second inside the plan",
    ],
    [
      "seek to the end",
      at(10),
      ev("seekTo", 10_000, { tick: 900 }),
      "a seek lands on another whole second inside the plan",
    ],
    [
      "seek to a fraction",
      at(10),
      ev("seekTo", 10_000, { tick: 20.5 }),
      "a seek lands on another whole second inside the plan",
    ],
  ])("%s", (_, s, event, expected) => {
    const t = applyEngineEvent(s, event);
    if (typeof expected === "string") expect(t.rejection?.message).toBe(expected);
    else expect(workoutTickOf(t.state)).toBe(expected);
  });

  it.each<[number, EngineState["skips"], number, EngineState["skips"]]>([
    [
      50,
      [
        { fromTick: 10, toTick: 300 },
        { fromTick: 400, toTick: 600 },
      ],
      350,
      [{ fromTick: 10, toTick: 300 }],
    ],
    [
      50,
      [
        { fromTick: 10, toTick: 300 },
        { fromTick: 400, toTick: 600 },
      ],
      200,
      [{ fromTick: 10, toTick: 200 }],
    ],
    [50, [{ fromTick: 10, toTick: 300 }], 5, []],
  ])("a seek back from active %s cuts the skips", (active, skips, target, kept) => {
    const t = accept(at(active, skips), ev("seekTo", 10_000, { tick: target }));
    expect(t.state.skips).toEqual(kept);
    expect(workoutTickOf(t.state)).toBe(target);
    expect(t.effects[0]).toEqual(
      journal("jumped", { activeSeconds: t.state.activeWorkoutSeconds }),
    );
  });

  it("marks a skipped ride ended early and a fully rewound one completed", () => {
    const short = contentOf([
      [30, 50],
      [40, 70],
    ]);
    let s = accept(drive(riding(short), 10_250, 15_000).state, ev("skipInterval", 15_000)).state;
    expect(s.skips).toEqual([{ fromTick: 5, toTick: 30 }]);
    expect(drive(s, 15_250, 200_000).state.outcome).toBe("ended_early");
    s = accept(s, ev("seekTo", 15_000, { tick: 2 })).state;
    const done = drive(s, 15_250, 200_000);
    expect(done.state.outcome).toBe("completed");
    const ordinals = samplesOf(effectsOf(done.log)).map((x) => x.activeSecondOrdinal);
    expect(ordinals.slice(0, 3)).toEqual([2, 3, 4]);
  });

  it("refuses jumps on an assessment", () => {
    const s = { ...riding(assessmentContent), activeWorkoutSeconds: 10 };
    expect(applyEngineEvent(s, ev("skipInterval", 10_000)).rejection?.message).toBe(
      "an FTP assessment cannot jump between intervals",
    );
  });
});

describe("assessment lock", () => {
  const setUp = () =>
    accept(riding(assessmentContent), ev("adjustIntensity", 10_000, { deltaPercent: -10 })).state;

  it("rides the scored interval at 100 % between lock events", () => {
    const run = drive(setUp(), 10_250, 10_000 + 1300 * 1000);
    const effects = effectsOf(run.log);
    const engaged = effects.findIndex(
      (e) => e.kind === "journalEvent" && e.event === "intensity-lock-engaged",
    );
    expect(effects[engaged]).toEqual(journal("intensity-lock-engaged", { percent: 90 }));
    expect(effects[engaged + 1]).toMatchObject({
      kind: "journalSample",
      workoutTick: 600,
      intensityPercent: 100,
    });
    const released = effects.findIndex(
      (e) => e.kind === "journalEvent" && e.event === "intensity-lock-released",
    );
    expect(effects[released]).toEqual(journal("intensity-lock-released", { percent: 90 }));
    expect(effects[released + 1]).toMatchObject({
      kind: "journalSample",
      workoutTick: 1200,
      intensityPercent: 90,
    });
    expect(run.state).toMatchObject({
      phase: "riding",
      lockedIntensityPercent: null,
      assessmentEligible: true,
    });
  });

  it("refuses intensity changes inside and loses eligibility on a pause", () => {
    const inside = drive(setUp(), 10_250, 10_000 + 700 * 1000).state;
    expect(inside).toMatchObject({ activeWorkoutSeconds: 700, lockedIntensityPercent: 90 });
    expect(
      applyEngineEvent(inside, ev("adjustIntensity", inside.lastMonotonicMs, { deltaPercent: 5 }))
        .rejection?.message,
    ).toBe("intensity is fixed at 100% during the scored assessment interval");
    const paused = accept(inside, ev("manualPause", inside.lastMonotonicMs)).state;
    expect(paused.assessmentEligible).toBe(false);
    const ending = accept(paused, ev("requestEnd", paused.lastMonotonicMs)).state;
    const discarded = accept(
      ending,
      ev("endChoice", paused.lastMonotonicMs, { choice: "discard" }),
    );
    expect(discarded.effects).toEqual([
      journal("intensity-lock-released", { percent: 90 }),
      intentOf("stop"),
      journal("discarded"),
    ]);
  });
});

describe("connection bookkeeping", () => {
  it.each<[string, EngineEvent, string | null]>([
    ["a lower generation", ev("trainerConnected", 10_000, { generation: 0 }), "stale-generation"],
    ["the same generation again", ev("trainerConnected", 10_000, { generation: 1 }), "duplicate"],
    ["a negative generation", ev("trainerConnected", 10_000, { generation: -1 }), "out-of-range"],
    [
      "a grant for another link",
      ev("trainerControlGranted", 10_000, { generation: 2 }),
      "stale-generation",
    ],
    ["a second grant", ev("trainerControlGranted", 10_000, { generation: 1 }), "duplicate"],
    ["a loss of another link", ev("trainerLost", 10_000, { generation: 2 }), "stale-generation"],
    ["a second heart-rate loss", ev("hrLost", 10_000), "duplicate"],
  ])("refuses %s", (_, event, code) => {
    expect(applyEngineEvent(riding(plan), event).rejection?.code).toBe(code);
  });

  it.each<[string, EngineEvent]>([
    ["a newer generation", ev("trainerConnected", 10_000, { generation: 2 })],
    ["a control loss", ev("trainerControlLost", 10_000, { generation: 1 })],
    ["a lost trainer", ev("trainerLost", 10_000, { generation: 1 })],
  ])("sends a riding ride to reconnecting on %s", (_, event) => {
    const t = accept(riding(plan), event);
    expect(t.effects).toEqual([journal("control-lost"), journal("reconnect-started")]);
    expect(t.state).toMatchObject({
      phase: "reconnecting",
      controlGranted: false,
      activeTimeAnchorMs: null,
    });
  });

  it("keeps a paused ride paused on a lost trainer", () => {
    let s = accept(riding(plan), ev("manualPause", 10_000)).state;
    s = accept(s, ev("requestResume", 10_000)).state;
    const lost = accept(s, ev("trainerLost", 10_000, { generation: 1 }));
    expect(lost.effects).toEqual([journal("control-lost")]);
    expect(lost.state).toMatchObject({
      phase: "manual-pause",
      pendingConfirmation: null,
      trainerConnected: false,
    });
    expect(applyEngineEvent(lost.state, ev("requestResume", 10_000)).rejection?.code).toBe(
      "not-confirmable",
    );
  });

  it("accepts bookkeeping in preflight and ending", () => {
    let s = initialState(plan);
    s = accept(s, ev("trainerConnected", 0, { generation: 3 })).state;
    s = accept(s, ev("hrConnected", 0)).state;
    expect(s).toMatchObject({ connectionGeneration: 3, trainerConnected: true, hrConnected: true });
    expect(applyEngineEvent(s, ev("start", 0)).rejection?.code).toBe("not-confirmable");
    expect(applyEngineEvent(s, ev("advanceTo", 0)).rejection?.code).toBe("illegal-phase");
  });
});

describe("trainerless ride", () => {
  it("rides without intents, trainer samples or a silence pause", () => {
    const s = riding(plan, 10_000, { trainerless: true });
    expect(
      applyEngineEvent(
        s,
        ev("trainerSample", 10_000, { connectionGeneration: 0, receiptMonotonicMs: 10_000 }),
      ).rejection,
    ).toEqual({
      code: "not-confirmable",
      message: "a trainerless ride has no trainer",
    });
    expect(applyEngineEvent(s, ev("requestErgOff", 10_000)).rejection?.code).toBe(
      "not-confirmable",
    );
    const run = drive(s, 10_250, 40_000);
    const effects = effectsOf(run.log);
    expect(run.state.phase).toBe("riding");
    expect(effects.some((e) => e.kind === "trainerIntent")).toBe(false);
    expect(samplesOf(effects).every((x) => !x.ergOn)).toBe(true);
    expect(samplesOf(effects)).toHaveLength(30);
    expect(accept(run.state, ev("manualPause", 40_000)).effects).toEqual([journal("paused")]);
  });
});
