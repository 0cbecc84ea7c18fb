import { err, ok, type Result } from "../result/result";
import type { RideOutcome } from "../records/vocabularies";
import { isScoredTick, totalWorkoutSeconds, withPatch, workoutTickOf } from "../engine/derive";
import { ended, journal, journalPercent } from "../engine/effects";
import type { EngineEffect, EngineState } from "../engine/types";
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

/** As recoverEngineFromSnapshot, for a journal that already recorded an early end after its last checkpoint. */
export function recoverEndedEngineFromSnapshot(
  value: unknown,
  outcome: RideOutcome,
): Result<RecoveredEngine> {
  const restored = restoreEngineSnapshot(value);
  if (!restored.ok) return err(restored.issues);
  const state = restored.value;
  if (state.phase === "ending" && outcome === "ended_early" && state.activeWorkoutSeconds > 0) {
    return recovered(
      withPatch(connectionReset(state), {
        phase: "finalized",
        outcome: "ended_early",
        lockedIntensityPercent: null,
      }),
    );
  }
  return recoverState(state);
}
