import {
  SUPPORTED_CONTENT_SCHEMA_VERSION,
  arrayOf,
  computeContentHash,
  err,
  integer,
  intensityFactorParser,
  issue,
  keyPath,
  number,
  objectOf,
  ok,
  parseWorkoutVersionId,
  plannedDurationSeconds,
  plannedIntensityFactor,
  plannedTss,
  positiveSecondsParser,
  rideContentParser,
  string,
  tssParser,
  zoneFocus,
  zoneFocusParser,
  type Parsed,
  type RideContent,
  type Result,
  type ValidationIssue,
} from "@corvanta/domain";

/** The text and count limits of a generated workout. */
export const GENERATED_WORKOUT_LIMITS = Object.freeze({
  nameLength: 120,
  descriptionLength: 2_000,
  cueLength: 160,
  segments: 1_000,
  cues: 1_000,
});

const workoutDesignParser = objectOf({
  name: string,
  description: string,
  segments: arrayOf(
    objectOf({ durationSeconds: integer, startFtpPercent: number, endFtpPercent: number }),
  ),
  timedInstructions: arrayOf(objectOf({ tickSeconds: integer, text: string })),
});

/** A workout as designed: the builder's input and the design answer's `workout`. */
export type WorkoutDesign = Parsed<typeof workoutDesignParser>;

/** A checked, laid-out and hashed workout of the rider's own. */
export interface GeneratedWorkout {
  readonly id: string;
  readonly name: string;
  readonly description: string;
  readonly durationSeconds: number;
  readonly plannedTss: number;
  readonly plannedIntensityFactor: number;
  readonly zoneFocus: number;
  readonly content: RideContent;
}

/** What the builder needs besides the design. */
export interface BuildOptions {
  readonly id: string;
  readonly sha256: (text: string) => string;
}

const PLACEHOLDER_HASH = "0".repeat(64);
const PLANNING_BASIS = Object.freeze({ ftpWatts: 100, intensityPercent: 100 });
const LINK = /<|https?:\/\//i;

function textIssues(
  text: string,
  path: string,
  limit: number,
  emptyMessage: string,
): ValidationIssue[] {
  const issues: ValidationIssue[] = [];
  if (text.length === 0) issues.push(issue(path, "format", emptyMessage));
  if (text.length > limit)
    issues.push(issue(path, "range", `expected at most ${limit} characters`));
  if (LINK.test(text)) issues.push(issue(path, "format", "expected plain text without links"));
  return issues;
}

function descriptionIssues(text: string, path: string): ValidationIssue[] {
  const limit = GENERATED_WORKOUT_LIMITS.descriptionLength;
  const issues: ValidationIssue[] = [];
  if (text.length > limit)
    issues.push(issue(path, "range", `expected at most ${limit} characters`));
  if (LINK.test(text)) issues.push(issue(path, "format", "expected plain text without links"));
  return issues;
}

function planned<T>(
  value: number | null,
  parse: (value: unknown, path: string) => Result<T>,
  path: string,
): Result<T> {
  return value === null
    ? err([issue(path, "range", "expected a planned figure")])
    : parse(value, path);
}

/** Checks, lays out and hashes a design into a workout with the given id; every issue, never a throw. */
export function buildGeneratedWorkout(
  design: unknown,
  { id, sha256 }: BuildOptions,
): Result<GeneratedWorkout> {
  const idIssues = parseWorkoutVersionId(id);
  const shape = workoutDesignParser(design, "$");
  if (!idIssues.ok || !shape.ok) {
    return err([...(idIssues.ok ? [] : idIssues.issues), ...(shape.ok ? [] : shape.issues)]);
  }
  const limits = GENERATED_WORKOUT_LIMITS;
  const name = shape.value.name.trim();
  const description = shape.value.description.trim();
  const cues = shape.value.timedInstructions.map((cue) => ({
    tickSeconds: cue.tickSeconds,
    text: cue.text.trim(),
  }));
  const issues = [
    ...textIssues(name, "$.name", limits.nameLength, "expected a non-empty name"),
    ...descriptionIssues(description, "$.description"),
    ...cues.flatMap((cue, index) =>
      textIssues(
        cue.text,
        keyPath(keyPath("$.timedInstructions", index), "text"),
        limits.cueLength,
        "expected a non-empty cue",
      ),
    ),
  ];
  if (shape.value.segments.length > limits.segments)
    issues.push(issue("$.segments", "range", "too many segments"));
  if (cues.length > limits.cues)
    issues.push(issue("$.timedInstructions", "range", "too many cues"));
  if (issues.length > 0) return err(issues);

  let tick = 0;
  const segments = shape.value.segments.map((segment) => {
    const laid = { startTick: tick, ...segment };
    tick += segment.durationSeconds;
    return laid;
  });
  const sortedCues = [...cues].sort((a, b) => a.tickSeconds - b.tickSeconds);
  const draft = {
    workoutVersionId: id,
    contentSchemaVersion: SUPPORTED_CONTENT_SCHEMA_VERSION,
    segments,
    ...(sortedCues.length > 0 ? { timedInstructions: sortedCues } : {}),
  };
  const unhashed = rideContentParser({ ...draft, contentHash: PLACEHOLDER_HASH }, "$");
  if (!unhashed.ok) return unhashed;
  const content = rideContentParser(
    { ...draft, contentHash: computeContentHash(unhashed.value, sha256) },
    "$",
  );
  if (!content.ok) return content;

  const tss = planned(plannedTss(content.value, PLANNING_BASIS), tssParser, "$.plannedTss");
  const factor = planned(
    plannedIntensityFactor(content.value, PLANNING_BASIS),
    intensityFactorParser,
    "$.plannedIntensityFactor",
  );
  const duration = positiveSecondsParser(
    plannedDurationSeconds(content.value),
    "$.durationSeconds",
  );
  const focus = zoneFocusParser(zoneFocus(content.value), "$.zoneFocus");
  if (!tss.ok || !factor.ok || !duration.ok || !focus.ok) {
    return err([tss, factor, duration, focus].flatMap((r) => (r.ok ? [] : r.issues)));
  }
  return ok(
    Object.freeze({
      id,
      name,
      description,
      durationSeconds: duration.value,
      plannedTss: tss.value,
      plannedIntensityFactor: factor.value,
      zoneFocus: focus.value,
      content: content.value,
    }),
  );
}
