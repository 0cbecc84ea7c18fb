import {
  currentTargetWatts,
  effectiveIntensityPercent,
  targetWattsAt,
  totalWorkoutSeconds,
  workoutTickOf,
  type EngineState,
} from "@corvanta/domain";

const ERG_OFF_LOOKAHEAD_SECONDS = 3;

/** The target a resume or ERG re-entry dialog names: in erg-off the target 3 s ahead, else the current one. */
export function confirmationTargetWatts(state: EngineState): number {
  if (state.phase !== "erg-off") return currentTargetWatts(state);
  const tick = Math.min(workoutTickOf(state) + ERG_OFF_LOOKAHEAD_SECONDS, totalWorkoutSeconds(state.content));
  return targetWattsAt(state.content, tick, {
    ftpWatts: state.ftpWatts,
    intensityPercent: effectiveIntensityPercent(state, tick),
  });
}
