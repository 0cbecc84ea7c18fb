import type { RideContent } from "../content/rideContent";

export interface WorkoutStep {
  readonly index: number;
  readonly startTick: number;
  readonly durationSeconds: number;
  readonly startFtpPercent: number;
  readonly endFtpPercent: number;
}

type Draft = Omit<WorkoutStep, "index">;

const SHORT_SECONDS = 2;
const memo = new WeakMap<RideContent, readonly WorkoutStep[]>();

function buildSteps(content: RideContent): readonly WorkoutStep[] {
  const segments = content.segments;
  const reversed: Draft[] = [];
  let i = segments.length - 1;
  while (i >= 0) {
    const segment = segments[i]!;
    const previous = segments[i - 1];
    const following = reversed[reversed.length - 1];
    if (
      i === segments.length - 1 &&
      segment.durationSeconds <= SHORT_SECONDS &&
      previous !== undefined
    ) {
      reversed.push({
        ...stepOf(previous),
        durationSeconds: previous.durationSeconds + segment.durationSeconds,
      });
      i -= 2;
      continue;
    }
    if (segment.durationSeconds <= SHORT_SECONDS && following !== undefined) {
      reversed[reversed.length - 1] = {
        ...following,
        startTick: segment.startTick,
        durationSeconds: following.durationSeconds + segment.durationSeconds,
      };
    } else {
      reversed.push(stepOf(segment));
    }
    i -= 1;
  }
  return Object.freeze(
    reversed.reverse().map((step, index) => Object.freeze({ index: index + 1, ...step })),
  );
}

function stepOf(segment: RideContent["segments"][number]): Draft {
  return {
    startTick: segment.startTick,
    durationSeconds: segment.durationSeconds,
    startFtpPercent: segment.startFtpPercent,
    endFtpPercent: segment.endFtpPercent,
  };
}

/** Display and jump steps of a content; segments of at most 2 s fold into a neighbour. */
export function workoutSteps(content: RideContent): readonly WorkoutStep[] {
  let steps = memo.get(content);
  if (steps === undefined) {
    steps = buildSteps(content);
    memo.set(content, steps);
  }
  return steps;
}
