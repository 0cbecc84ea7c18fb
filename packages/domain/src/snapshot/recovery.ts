import { err, ok, type Result } from "../result/result";
import type { RideOutcome } from "../records/vocabularies";
import { isScoredTick, totalWorkoutSeconds, withPatch, workoutTickOf } from "../engine/derive";
import { ended, journal, journalPercent } from "../engine/effects";
import type {
  EngineEffect,
  EngineState,
  JournalEventEffect,
  JournalSampleEffect,
} from "../engine/types";
import { restoreEngineSnapshot } from "./snapshot";

export interface RecoveredEngine {
  readonly state: EngineState;
  readonly effects: readonly EngineEffect[];
}

const recovered = (state: EngineState, effects: EngineEffect[] = []): Result<RecoveredEngine> =>
  ok(Object.freeze({ state, effects: Object.freeze(effects) }));

/** A new run has a fresh monotonic clock and no trainer or heart-rate link yet. */
function connectionReset(state: EngineState): EngineState {
  return withPatch(state, {
    lastMonotonicMs: 0,
    activeTimeAnchorMs: null,
    countdownEndsAtMs: null,
    pendingConfirmation: null,
    pendingTrainerSamples: Object.freeze([]),
    pendingHrSamples: Object.freeze([]),
    lastTrainerEvidenceMs: null,
    lastTargetWatts: null,
    connectionGeneration: 0,
    trainerConnected: false,
    controlGranted: false,
    hrConnected: false,
  });
}

function recoverState(restoredState: EngineState): Result<RecoveredEngine> {
  if (restoredState.phase === "finalized" || restoredState.phase === "discarded")
    return recovered(restoredState);
  const state = connectionReset(restoredState);
  if (workoutTickOf(state) >= totalWorkoutSeconds(state.content)) {
    const outcome: RideOutcome = state.skips.length === 0 ? "completed" : "ended_early";
    const effects: EngineEffect[] = [];
    if (state.lockedIntensityPercent !== null) {
      effects.push(journalPercent("intensity-lock-released", state.lockedIntensityPercent));
    }
    effects.push(ended(outcome));
    return recovered(
      withPatch(state, {
        phase: "finalized",
        outcome,
        activeMsIntoSecond: 0,
        lockedIntensityPercent: null,
      }),
      effects,
    );
  }
  if (state.phase === "preflight") return recovered(state);
  const eligible = state.assessmentEligible && !isScoredTick(state, state.activeWorkoutSeconds);
  return recovered(withPatch(state, { phase: "manual-pause", assessmentEligible: eligible }), [
    journal("resumed-from-snapshot"),
  ]);
}

/** Rebuilds the engine after a restart; a ride in progress continues paused. */
export function recoverEngineFromSnapshot(value: unknown): Result<RecoveredEngine> {
  const restored = restoreEngineSnapshot(value);
  return restored.ok ? recoverState(restored.value) : err(restored.issues);
}

/**
 * Carries a restored state through the journal effects recorded after its checkpoint; null when one
 * of them changed the state in a way the journal alone does not tell.
 */
function rolledForward(
  state: EngineState,
  after: readonly (JournalSampleEffect | JournalEventEffect)[],
): EngineState | null {
  let s = state;
  for (const effect of after) {
    if (effect.kind === "journalSample") {
      const ineligible = s.phase === "erg-off" && isScoredTick(s, effect.workoutTick);
      s = withPatch(s, {
        activeWorkoutSeconds: effect.activeSecondOrdinal + 1,
        assessmentEligible: s.assessmentEligible && !ineligible,
      });
      continue;
    }
    switch (effect.event) {
      case "target-changed":
        s = withPatch(s, { lastTargetWatts: effect.watts });
        break;
      case "intensity-changed":
        s = withPatch(s, { intensityPercent: effect.percent });
        break;
      case "intensity-lock-engaged":
        s = withPatch(s, { lockedIntensityPercent: effect.percent });
        break;
      case "intensity-lock-released":
        s = withPatch(s, { lockedIntensityPercent: null });
        break;
      case "erg-on":
        s = withPatch(s, { phase: "riding", countdownEndsAtMs: null, pendingConfirmation: null });
        break;
      default:
        return null;
    }
  }
  return s;
}

/**
 * As recoverEngineFromSnapshot, for a journal that recorded its end after the checkpoint; `after` are
 * the journal effects between the checkpoint and that end.
 */
export function recoverEndedEngineFromSnapshot(
  value: unknown,
  outcome: RideOutcome,
  after: readonly (JournalSampleEffect | JournalEventEffect)[] = [],
): Result<RecoveredEngine> {
  const restored = restoreEngineSnapshot(value);
  if (!restored.ok) return err(restored.issues);
  const rolled = rolledForward(restored.value, after);
  if (rolled === null) return recoverState(restored.value);
  if (rolled.phase === "ending" && outcome === "ended_early" && rolled.activeWorkoutSeconds > 0) {
    return recovered(
      withPatch(connectionReset(rolled), {
        phase: "finalized",
        outcome: "ended_early",
        lockedIntensityPercent: null,
      }),
    );
  }
  const result = recoverState(rolled);
  // The journal already holds the end and the lock release that finishing the ride here would emit.
  return result.ok && result.value.state.phase === "finalized"
    ? recovered(result.value.state)
    : result;
}
