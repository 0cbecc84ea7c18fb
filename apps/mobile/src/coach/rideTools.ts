import { workoutSteps, type RideContent } from "@corvanta/domain";
import type { ReviewStats, ReviewSummary } from "../finalizer/review";

const SHORTEN_SECONDS = 900;
const COOL_DOWN_MAX_PERCENT = 70;
const DROP_SAMPLES = 20;
const DROP_LIMIT = -0.1;

/** Where a shortcut jumps: the destination tick, the 1-based interval numbers it skips, what is left. */
export interface Shortcut {
  readonly destination: number;
  readonly skipped: readonly number[];
  readonly remaining: number;
}

/** The jump that shortens the ride by 15 minutes ("short") or goes to the cool-down ("cool"). */
export function shortcut(
  content: RideContent,
  elapsed: number,
  mode: "short" | "cool",
): Shortcut | null {
  if (content.ftpAssessmentProtocol !== undefined) return null;
  const steps = workoutSteps(content);
  const last = steps.at(-1);
  if (last === undefined) return null;
  const end = last.startTick + last.durationSeconds;
  if (mode === "cool" && last.endFtpPercent > COOL_DOWN_MAX_PERCENT) return null;
  const destination = mode === "short" ? end - SHORTEN_SECONDS : last.startTick;
  if (destination <= elapsed) return null;
  const skipped = steps
    .filter(
      (step) => step.startTick < destination && step.startTick + step.durationSeconds > elapsed,
    )
    .map((step) => step.index);
  return { destination, skipped, remaining: end - destination };
}

/** True when the last 20 values are all present and at most -0.1. */
export function sustainedDrop(trace: readonly (number | null)[]): boolean {
  if (trace.length < DROP_SAMPLES) return false;
  return trace.slice(-DROP_SAMPLES).every((value) => value !== null && value <= DROP_LIMIT);
}

/**
 * The 10-second trace sample covering the last ridden second (elapsed - 1) when it lies inside one
 * interval and all its seconds were valid; null at elapsed 0.
 */
export function reference(summary: ReviewSummary, elapsed: number): ReviewStats | null {
  const second = elapsed - 1;
  const sample = summary.trace.find((s) => s.start <= second && second < s.start + s.duration);
  if (sample === undefined || sample.valid !== sample.duration) return null;
  const inside = summary.intervals.some(
    (i) => i.start <= sample.start && sample.start + sample.duration <= i.start + i.duration,
  );
  return inside ? sample : null;
}
