// @vitest-environment node
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import {
  applyEngineEvent,
  contentFromRows,
  createInitialEngineState,
  startAfterPreflightCountdown,
  type EngineEvent,
  type EngineState,
  type RideContent,
} from "@corvanta/domain";
import { WORKOUT_VERSION_ID } from "../journal/testing";
import { engineEventOf, type RideIntent } from "../ride/intents";
import type { RideStatus } from "../ride/types";
import { createCockpitStore, IDLE_RIDE_STATUS, type CockpitSnapshot, type TraceEntry } from "./store";
import {
  arrangeDock,
  controlLosesData,
  selectCockpit,
  type CockpitControl,
  type CockpitView,
} from "./view";

const PLAN = contentFromRows(WORKOUT_VERSION_ID, [
  [30, 80],
  [30, 100],
  [20, 60, 90],
]);
const FTP = 250;
const START_MS = 10_000;

function must(state: EngineState, event: EngineEvent): EngineState {
  const next = applyEngineEvent(state, event);
  if (next.rejection !== undefined) throw new Error(`${event.kind}: ${next.rejection.message}`);
  return next.state;
}

function preflight(options: { trainerless?: boolean; connected?: boolean; content?: RideContent } = {}) {
  const created = createInitialEngineState({
    content: options.content ?? PLAN,
    ftpWatts: FTP,
    assessment: false,
    trainerless: options.trainerless,
    startedAtWallMs: 1_767_000_000_000,
    snapshotSchemaVersion: 1,
  });
  if (!created.ok) throw new Error("engine");
  let state = created.value;
  if (options.trainerless !== true && options.connected !== false) {
    state = must(state, { kind: "trainerConnected", monotonicMs: 0, generation: 1 });
    state = must(state, { kind: "trainerControlGranted", monotonicMs: 0, generation: 1 });
  }
  return state;
}

/** A ride after `seconds` active seconds with a 200 W sample in each. */
function riding(seconds = 5, options: { trainerless?: boolean } = {}): EngineState {
  const started = startAfterPreflightCountdown(preflight(options), START_MS);
  if (started.rejection !== undefined) throw new Error(started.rejection.message);
  let state = started.state;
  for (let s = 0; s < seconds; s += 1) {
    const t = START_MS + s * 1000;
    if (options.trainerless !== true)
      state = must(state, {
        kind: "trainerSample",
        monotonicMs: t + 500,
        connectionGeneration: 1,
        receiptMonotonicMs: t + 500,
        powerWatts: 200,
      });
    state = must(state, { kind: "advanceTo", monotonicMs: t + 1000 });
  }
  return state;
}

const at = (state: EngineState, kind: EngineEvent["kind"], extra: object = {}) =>
  must(state, { kind, monotonicMs: state.lastMonotonicMs, ...extra } as EngineEvent);

function snapshotOf(
  engine: EngineState | null,
  patch: Partial<Omit<CockpitSnapshot, "rideStatus">> & { status?: Partial<RideStatus> } = {},
): CockpitSnapshot {
  const store = createCockpitStore();
  store.setEngine(engine);
  store.setNow(engine?.lastMonotonicMs ?? 0);
  const { status, ...rest } = patch;
  return { ...store.getSnapshot(), ...rest, rideStatus: { ...IDLE_RIDE_STATUS, ...status } };
}

const view = (
  snapshot: CockpitSnapshot,
  input: { screen?: "ready" | "no-workout" | "not-found"; ftpWatts?: number | null } = {},
): CockpitView =>
  selectCockpit({
    screen: input.screen ?? "ready",
    content: PLAN,
    ftpWatts: input.ftpWatts === undefined ? FTP : input.ftpWatts,
    snapshot,
    cue: (s) => `interval ${s.index} of ${s.count}`,
  });

const ids = (controls: readonly CockpitControl[]) =>
  controls.map((c) => `${c.id}${c.enabled ? "" : "(off)"}`);

describe("states and controls", () => {
  it.each<[string, () => CockpitView, string, string[]]>([
    ["no engine and no FTP", () => view(snapshotOf(null), { ftpWatts: null }), "no-ftp", ["start(off)"]],
    ["no engine", () => view(snapshotOf(null)), "not-connected", ["start(off)"]],
    ["no workout", () => view(snapshotOf(null), { screen: "no-workout" }), "no-workout", ["start(off)"]],
    ["a linked preflight", () => view(snapshotOf(preflight())), "preflight", ["start"]],
    ["an unlinked preflight", () => view(snapshotOf(preflight({ connected: false }))), "preflight", ["start(off)"]],
    [
      "riding",
      () => view(snapshotOf(riding())),
      "riding",
      ["pause", "intensity-down", "intensity-up", "erg-off", "rewind-interval", "skip-interval"],
    ],
    [
      "riding without trainer",
      () => view(snapshotOf(riding(5, { trainerless: true }))),
      "riding",
      ["pause", "intensity-down", "intensity-up", "rewind-interval", "skip-interval"],
    ],
    [
      "riding with a seek preview",
      () => view(snapshotOf(riding(), { seekPreview: { tick: 30, atMs: START_MS, back: false } })),
      "riding",
      ["pause", "intensity-down", "intensity-up", "erg-off", "rewind-interval", "skip-interval", "cancel-seek", "confirm-seek"],
    ],
    [
      "riding after a recording failure",
      () => view(snapshotOf(riding(), { status: { failure: "recording" } })),
      "riding",
      ["pause(off)", "intensity-down(off)", "intensity-up(off)", "erg-off(off)", "rewind-interval(off)", "skip-interval(off)", "end"],
    ],
    [
      "riding while busy",
      () => view(snapshotOf(riding(), { status: { busy: true } })),
      "riding",
      ["pause", "intensity-down(off)", "intensity-up(off)", "erg-off", "rewind-interval(off)", "skip-interval(off)"],
    ],
    ["erg-off", () => view(snapshotOf(at(riding(), "requestErgOff"))), "erg-off", ["pause", "erg-on", "rewind-interval", "skip-interval"]],
    [
      "erg-off awaiting confirmation",
      () => view(snapshotOf(at(at(riding(), "requestErgOff"), "requestErgOn"))),
      "erg-off",
      ["pause", "confirm-erg-on", "rewind-interval(off)", "skip-interval(off)"],
    ],
    ["paused", () => view(snapshotOf(at(riding(), "manualPause"))), "paused", ["resume", "end"]],
    [
      "paused awaiting confirmation",
      () => view(snapshotOf(at(at(riding(), "manualPause"), "requestResume"))),
      "paused",
      ["confirm-resume", "end"],
    ],
    [
      "counting down to a resume",
      () => {
        const asked = at(at(riding(), "manualPause"), "requestResume");
        return view(snapshotOf(at(asked, "confirmResume")));
      },
      "paused",
      ["resume(off)", "end"],
    ],
    ["ending", () => view(snapshotOf(at(riding(), "requestEnd"))), "ending", ["continue", "save-ended-early", "discard"]],
    ["ending at 0 s", () => view(snapshotOf(at(riding(0), "requestEnd"))), "ending", ["continue", "save-ended-early(off)", "discard"]],
    [
      "ending while busy after a recording failure",
      () => view(snapshotOf(at(riding(), "requestEnd"), { status: { busy: true, failure: "recording" } })),
      "ending",
      ["continue", "save-ended-early", "discard"],
    ],
    [
      "finalized",
      () => view(snapshotOf(at(at(riding(), "requestEnd"), "endChoice", { choice: "save-ended-early" }))),
      "finalized",
      [],
    ],
  ])("with %s", (_, make, state, controls) => {
    const v = make();
    expect(v.state).toBe(state);
    expect(ids(v.controls)).toEqual(controls);
  });

  it("names the confirmation target in the confirm controls", () => {
    const asked = at(at(riding(), "manualPause"), "requestResume");
    const v = view(snapshotOf(asked));
    expect(v.controls[0]!.intent).toEqual({ kind: "confirmResume", expectedTargetWatts: 200 });
    expect(v.confirmationTargetWatts).toBe(200);
  });
});

describe("dock", () => {
  it.each<[string, () => EngineState, Record<string, string | string[] | null>]>([
    [
      "riding",
      () => riding(),
      { tuning: ["intensity-down", "intensity-up", "erg-off"], secondary: [], back: "rewind-interval", main: "pause", forward: "skip-interval" },
    ],
    [
      "ending",
      () => at(riding(), "requestEnd"),
      { tuning: null, secondary: ["continue", "discard"], back: null, main: "save-ended-early", forward: null },
    ],
    [
      "erg-off awaiting confirmation",
      () => at(at(riding(), "requestErgOff"), "requestErgOn"),
      { tuning: null, secondary: ["confirm-erg-on"], back: "rewind-interval", main: "pause", forward: "skip-interval" },
    ],
    ["paused", () => at(riding(), "manualPause"), { tuning: null, secondary: ["end"], back: null, main: "resume", forward: null }],
  ])("arranges %s", (_, make, expected) => {
    const dock = arrangeDock(view(snapshotOf(make())).controls);
    expect({
      tuning: dock.tuning === null ? null : [dock.tuning.down?.id, dock.tuning.up?.id, dock.tuning.erg?.id],
      secondary: dock.secondary.map((c) => c.id),
      back: dock.back?.id ?? null,
      main: dock.main?.id ?? null,
      forward: dock.forward?.id ?? null,
    }).toEqual(expected);
  });

  it.each([
    ["discard", null, true],
    ["confirm-seek", { back: true }, true],
    ["confirm-seek", { back: false }, false],
    ["end", null, false],
  ] as const)("%s with seek %j loses data: %s", (id, seek, loses) => {
    expect(controlLosesData({ id }, seek)).toBe(loses);
  });
});

describe("live figures", () => {
  const trace = (...targets: number[]): TraceEntry[] => targets.map((t) => ({ powerWatts: 200, targetWatts: t }));
  const withPower = (engine: EngineState, watts: number, entries: TraceEntry[]) =>
    snapshotOf(engine, {
      trace: entries,
      ring: [{ connectionGeneration: 1, powerWatts: watts, receiptMonotonicMs: engine.lastMonotonicMs - 100 }],
    });

  it.each<[number, TraceEntry[], object | null]>([
    [188, trace(200, 200), { kind: "below", watts: 12 }],
    [191, trace(200, 200), { kind: "on-target", watts: 9 }],
    [215, trace(200), { kind: "above", watts: 15 }],
    [188, trace(), { kind: "below", watts: 12 }],
    [188, trace(250, 200), null],
  ])("power %i W against the trace %j: %j", (watts, entries, expected) => {
    expect(view(withPower(riding(), watts, entries)).targetStatus).toEqual(expected);
  });

  it("shows the last step as current when the tick is at the workout's end", () => {
    const content = contentFromRows(WORKOUT_VERSION_ID, [[3, 80], [4, 100]]);
    const created = createInitialEngineState({
      content,
      ftpWatts: FTP,
      assessment: false,
      trainerless: true,
      startedAtWallMs: 1,
      snapshotSchemaVersion: 1,
    });
    if (!created.ok) throw new Error("engine");
    const ended = { ...created.value, phase: "ending" as const, activeWorkoutSeconds: 7 };
    const v = selectCockpit({ screen: "ready", content, ftpWatts: FTP, snapshot: snapshotOf(ended), cue: () => "" });
    expect(v.currentInterval).toMatchObject({ index: 2, count: 2, endsInSeconds: 0, targetWatts: 250 });
    expect(v.remainingSeconds).toBe(0);
  });

  it.each<[string, () => EngineState, number | null]>([
    ["10 s left", () => riding(20), 10],
    ["11 s left", () => riding(19), null],
    ["10 s left while paused", () => at(riding(20), "manualPause"), null],
  ])("warns of the next interval with %s", (_, make, inSeconds) => {
    const v = view(snapshotOf(make()));
    expect(v.transition?.inSeconds ?? null).toBe(inSeconds);
    if (inSeconds !== null) expect(v.transition?.deltaWatts).toBe(50);
  });

  it.each([
    [3000, 150],
    [3001, null],
  ])("shows a heart rate received %i ms ago as %j", (ago, shown) => {
    const engine = at(riding(), "hrConnected");
    const snapshot = snapshotOf(engine, { hr: 150, hrReceiptMonotonicMs: engine.lastMonotonicMs - ago });
    expect(view(snapshot).heartRate).toBe(shown);
  });

  it("ignores ring samples of another link and those older than 3,000 ms", () => {
    const engine = riding();
    const t = engine.lastMonotonicMs;
    const snapshot = snapshotOf(engine, {
      ring: [
        { connectionGeneration: 1, powerWatts: 400, receiptMonotonicMs: t - 3000 },
        { connectionGeneration: 0, powerWatts: 900, receiptMonotonicMs: t - 10 },
        { connectionGeneration: 1, powerWatts: 201, receiptMonotonicMs: t - 500, cadenceRpm: 88 },
        { connectionGeneration: 1, powerWatts: 200, receiptMonotonicMs: t - 10, cadenceRpm: 91 },
      ],
    });
    const v = view(snapshot);
    expect([v.power3s, v.cadence, v.zone]).toEqual([201, 91, 3]);
  });

  it("gives a timed instruction while it is fresh and the cue after the next step starts", () => {
    const content: RideContent = { ...PLAN, timedInstructions: [{ tickSeconds: 2, text: "Spin up" }] };
    const created = createInitialEngineState({
      content,
      ftpWatts: FTP,
      assessment: false,
      trainerless: true,
      startedAtWallMs: 1,
      snapshotSchemaVersion: 1,
    });
    if (!created.ok) throw new Error("engine");
    const atTick = (tick: number) =>
      selectCockpit({
        screen: "ready",
        content,
        ftpWatts: FTP,
        snapshot: snapshotOf({ ...created.value, phase: "riding", activeWorkoutSeconds: tick }),
        cue: (s) => `interval ${s.index}`,
      }).instruction;
    expect(atTick(1)).toEqual({ text: "interval 1", fresh: true });
    expect(atTick(16)).toEqual({ text: "Spin up", fresh: true });
    expect(atTick(17)).toEqual({ text: "Spin up", fresh: false });
    expect(atTick(31)).toEqual({ text: "interval 2", fresh: true });
  });
});

describe("controls against the engine", () => {
  const trial = (engine: EngineState, intent: RideIntent, t: number) => {
    const event = engineEventOf(intent, t);
    return event === null ? startAfterPreflightCountdown(engine, t) : applyEngineEvent(engine, event);
  };
  const step = fc.oneof(
    { weight: 5, arbitrary: fc.record({ op: fc.constant("time" as const), ms: fc.integer({ min: 0, max: 4000 }) }) },
    { weight: 5, arbitrary: fc.record({ op: fc.constant("control" as const), pick: fc.nat() }) },
    {
      weight: 1,
      arbitrary: fc.record({
        op: fc.constantFrom("trainerLost" as const, "trainerConnected" as const, "trainerControlLost" as const, "trainerControlGranted" as const),
      }),
    },
  );

  it("never offers an enabled control whose intent the engine refuses as illegal in its phase", () => {
    fc.assert(
      fc.property(fc.boolean(), fc.array(step, { maxLength: 60 }), (trainerless, steps) => {
        let engine = preflight({ trainerless });
        let preview: CockpitSnapshot["seekPreview"] = null;
        let generation = 1;
        for (const s of steps) {
          const snapshot = snapshotOf(engine, { seekPreview: preview });
          const v = view(snapshot);
          for (const c of v.controls.filter((x) => x.enabled)) {
            if (c.intent.kind === "previewSeek") continue;
            const answer = trial(engine, c.intent, engine.lastMonotonicMs);
            expect(answer.rejection?.code, `${c.id} in ${v.state}`).not.toBe("illegal-phase");
          }
          const t = engine.lastMonotonicMs;
          let next: ReturnType<typeof applyEngineEvent> | null = null;
          if (s.op === "time") {
            next = applyEngineEvent(engine, {
              kind: "trainerSample",
              monotonicMs: t + s.ms,
              connectionGeneration: generation,
              receiptMonotonicMs: t + s.ms,
              powerWatts: 180,
            });
            if (next.rejection === undefined) engine = next.state;
            next = applyEngineEvent(engine, { kind: "advanceTo", monotonicMs: t + s.ms });
          } else if (s.op === "control") {
            const enabled = v.controls.filter((x) => x.enabled);
            const chosen = enabled[s.pick % Math.max(1, enabled.length)];
            if (chosen === undefined) continue;
            if (chosen.intent.kind === "previewSeek") {
              preview = chosen.intent.tick === null ? null : { tick: chosen.intent.tick, atMs: t, back: false };
              continue;
            }
            preview = null;
            next = trial(engine, chosen.intent, t);
          } else {
            if (s.op === "trainerConnected") generation += 1;
            next = applyEngineEvent(engine, { kind: s.op, monotonicMs: t, generation });
          }
          if (next.rejection === undefined) engine = next.state;
        }
      }),
      { numRuns: 150 },
    );
  });
});
