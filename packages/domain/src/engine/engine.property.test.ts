import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { restoreEngineSnapshot, serializeEngineSnapshot } from "../snapshot/snapshot";
import { contentOf } from "../testing/content";
import { connected, initialState, riding } from "../testing/engine";
import { applyEngineEvent, cancelPendingReentry, startAfterPreflightCountdown } from "./engine";
import type { EngineEvent, EngineState, EngineTransition } from "./types";

const plan = contentOf([
  [40, 50],
  [2, 120],
  [30, 90, 110],
  [1, 60],
  [25, 70],
]);
const assessment = contentOf(
  [
    [30, 60],
    [70, 100],
    [20, 50],
  ],
  {
    ftpAssessmentProtocol: {
      protocolVersion: 2,
      scoredIntervalStartTick: 30,
      scoredIntervalEndTick: 100,
      rule: "ramp_75_best_rolling_60s",
    },
  },
);

const STARTS: readonly EngineState[] = [
  initialState(plan),
  connected(initialState(plan)),
  initialState(plan, { trainerless: true }),
  connected(initialState(assessment)),
  riding(plan),
  riding(plan, 10_000, { trainerless: true }),
  riding(assessment),
];

type Step =
  | { readonly op: "event"; readonly delta: number; readonly make: (t: number) => EngineEvent }
  | { readonly op: "preflightStart" | "cancel"; readonly delta: number };

const simple = (kind: string) => (t: number) => ({ kind, monotonicMs: t }) as EngineEvent;

const eventMaker: fc.Arbitrary<(t: number) => EngineEvent> = fc.oneof(
  { weight: 6, arbitrary: fc.constant(simple("advanceTo")) },
  {
    weight: 6,
    arbitrary: fc
      .tuple(
        fc.integer({ min: 0, max: 2 }),
        fc.integer({ min: 0, max: 1500 }),
        fc.option(fc.integer({ min: 0, max: 400 })),
      )
      .map(
        ([generation, lag, power]) =>
          (t: number) =>
            ({
              kind: "trainerSample",
              monotonicMs: t,
              connectionGeneration: generation,
              receiptMonotonicMs: Math.max(0, t - lag),
              ...(power === null ? {} : { powerWatts: power }),
              cadenceRpm: 85,
            }) as EngineEvent,
      ),
  },
  {
    weight: 2,
    arbitrary: fc.integer({ min: 0, max: 1500 }).map(
      (lag) => (t: number) =>
        ({
          kind: "hrSample",
          monotonicMs: t,
          receiptMonotonicMs: Math.max(0, t - lag),
          heartRateBpm: 120,
        }) as EngineEvent,
    ),
  },
  {
    weight: 3,
    arbitrary: fc
      .tuple(
        fc.constantFrom(
          "trainerConnected",
          "trainerControlGranted",
          "trainerControlLost",
          "trainerLost",
        ),
        fc.integer({ min: 0, max: 2 }),
      )
      .map(
        ([kind, generation]) =>
          (t: number) =>
            ({ kind, monotonicMs: t, generation }) as EngineEvent,
      ),
  },
  {
    weight: 4,
    arbitrary: fc
      .constantFrom(
        "start",
        "manualPause",
        "requestResume",
        "confirmResume",
        "requestErgOff",
        "requestErgOn",
        "confirmErgOn",
        "skipInterval",
        "rewindInterval",
        "requestEnd",
        "discard",
        "hrConnected",
        "hrLost",
      )
      .map(simple),
  },
  {
    weight: 3,
    arbitrary: fc
      .constantFrom("requestResume", "confirmResume", "requestErgOn", "confirmErgOn")
      .map(simple),
  },
  {
    weight: 1,
    arbitrary: fc
      .constantFrom(5, -5, -10, 10)
      .map(
        (deltaPercent) => (t: number) =>
          ({ kind: "adjustIntensity", monotonicMs: t, deltaPercent }) as EngineEvent,
      ),
  },
  {
    weight: 1,
    arbitrary: fc
      .integer({ min: -1, max: 100 })
      .map((tick) => (t: number) => ({ kind: "seekTo", monotonicMs: t, tick }) as EngineEvent),
  },
  {
    weight: 1,
    arbitrary: fc
      .constantFrom("continue", "save-ended-early", "discard", "maybe")
      .map(
        (choice) => (t: number) =>
          ({ kind: "endChoice", monotonicMs: t, choice }) as unknown as EngineEvent,
      ),
  },
);

const delta = fc.oneof(
  { weight: 12, arbitrary: fc.integer({ min: 0, max: 1500 }) },
  { weight: 1, arbitrary: fc.integer({ min: -500, max: -1 }) },
);

const step: fc.Arbitrary<Step> = fc.oneof(
  {
    weight: 20,
    arbitrary: fc.record({ op: fc.constant("event" as const), delta, make: eventMaker }),
  },
  {
    weight: 1,
    arbitrary: fc.record({
      op: fc.constantFrom("preflightStart" as const, "cancel" as const),
      delta,
    }),
  },
);

function run(state: EngineState, s: Step, t: number): EngineTransition {
  if (s.op === "event") return applyEngineEvent(state, s.make(t));
  return s.op === "cancel"
    ? cancelPendingReentry(state, t)
    : startAfterPreflightCountdown(state, t);
}

describe("engine over random event sequences", () => {
  it("keeps its invariants", () => {
    fc.assert(
      fc.property(
        fc.constantFrom(...STARTS),
        fc.array(step, { minLength: 50, maxLength: 300 }),
        (start, steps) => {
          let state = start;
          let t = start.lastMonotonicMs;
          let expectedOrdinal = 0;
          for (const s of steps) {
            t = Math.max(0, t + s.delta);
            const transition = run(state, s, t);
            if (transition.rejection !== undefined) {
              expect(transition.state).toBe(state);
              expect(transition.effects).toEqual([]);
              continue;
            }
            for (const effect of transition.effects) {
              if (effect.kind === "journalEvent" && effect.event === "jumped")
                expectedOrdinal = effect.activeSeconds;
              if (effect.kind === "journalSample") {
                expect(effect.activeSecondOrdinal).toBe(expectedOrdinal);
                expectedOrdinal += 1;
              }
              if (state.trainerless) expect(effect.kind).not.toBe("trainerIntent");
            }
            state = transition.state;
            expect(
              restoreEngineSnapshot(JSON.parse(JSON.stringify(serializeEngineSnapshot(state)))),
            ).toEqual({
              ok: true,
              value: state,
            });
          }
        },
      ),
      { numRuns: 300 },
    );
  }, 60_000);
});
