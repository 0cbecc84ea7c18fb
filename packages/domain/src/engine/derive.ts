import type { RideContent } from "../content/rideContent";
import type { RideRecordingStatus } from "../records/vocabularies";
import { targetWattsAt } from "../workout/targets";
import type { EngineState, SkipRange } from "./types";

const totals = new WeakMap<RideContent, number>();

export function totalWorkoutSeconds(content: RideContent): number {
  let total = totals.get(content);
  if (total === undefined) {
    total = 0;
    for (const segment of content.segments) total += segment.durationSeconds;
    totals.set(content, total);
  }
  return total;
}

export function skippedSeconds(skips: readonly SkipRange[]): number {
  let sum = 0;
  for (const skip of skips) sum += skip.toTick - skip.fromTick;
  return sum;
}

export function workoutTickOf(state: EngineState): number {
  return state.activeWorkoutSeconds + skippedSeconds(state.skips);
}

export function isScoredTick(state: EngineState, tick: number): boolean {
  const protocol = state.content.ftpAssessmentProtocol;
  return (
    state.assessment &&
    protocol !== undefined &&
    protocol.scoredIntervalStartTick <= tick &&
    tick < protocol.scoredIntervalEndTick
  );
}

export function effectiveIntensityPercent(state: EngineState, tick: number): number {
  return isScoredTick(state, tick) ? 100 : state.intensityPercent;
}

export function isInsideScoredInterval(state: EngineState): boolean {
  return isScoredTick(state, state.activeWorkoutSeconds);
}

export function targetForTick(state: EngineState, tick: number): number {
  const c = Math.min(tick, totalWorkoutSeconds(state.content));
  return targetWattsAt(state.content, c, {
    ftpWatts: state.ftpWatts,
    intensityPercent: effectiveIntensityPercent(state, c),
  });
}

export function currentTargetWatts(state: EngineState): number {
  return targetForTick(state, workoutTickOf(state));
}

export function recordingStatusOf(state: EngineState): RideRecordingStatus {
  return state.phase === "finalized" ? "finalizing" : "recording";
}

export function isReadyToRide(state: EngineState): boolean {
  return state.trainerless || (state.trainerConnected && state.controlGranted);
}

export function isInMotion(state: EngineState): boolean {
  return (
    state.phase === "countdown" ||
    state.phase === "riding" ||
    state.phase === "erg-off" ||
    (state.phase === "manual-pause" && state.countdownEndsAtMs !== null)
  );
}

export function eligibilityAfterInterruption(state: EngineState): boolean {
  return state.assessmentEligible && !isInsideScoredInterval(state);
}

export const CLEARING = Object.freeze({
  activeTimeAnchorMs: null,
  pendingTrainerSamples: Object.freeze([]),
  pendingHrSamples: Object.freeze([]),
  pendingConfirmation: null,
  countdownEndsAtMs: null,
});

export function withPatch(state: EngineState, patch: Partial<EngineState>): EngineState {
  return Object.freeze({ ...state, ...patch });
}
