import { rideContentParser, toWireRideContent } from "../content/rideContent";
import { err, issue, ok, type Result, type ValidationIssue } from "../result/result";
import {
  arrayOf,
  boolean,
  integer,
  isPlainRecord,
  literalUnion,
  narrowed,
  nonNegativeInteger,
  nonNegativeNumber,
  nullableOf,
  number,
  objectOf,
  optionalOf,
  wireOf,
} from "../result/validators";
import { RIDE_OUTCOMES } from "../records/vocabularies";
import { skippedSeconds, totalWorkoutSeconds } from "../engine/derive";
import {
  ENGINE_PHASES,
  ENGINE_SNAPSHOT_SCHEMA_VERSION,
  INTENSITY_MAX_PERCENT,
  INTENSITY_MIN_PERCENT,
  INTENSITY_STEP_PERCENT,
  UNKNOWN_SNAPSHOT_VERSION,
  type EngineState,
  type SkipRange,
} from "../engine/types";

/** The stored form of an engine state: a trainerless flag and skips only when set. */
export interface EngineSnapshot extends Omit<EngineState, "trainerless" | "skips"> {
  readonly snapshotSchemaVersion: number;
  readonly trainerless?: true;
  readonly skips?: readonly SkipRange[];
}

const intensityParser = narrowed(
  integer,
  (n) =>
    n >= INTENSITY_MIN_PERCENT && n <= INTENSITY_MAX_PERCENT && n % INTENSITY_STEP_PERCENT === 0,
  "range",
  "expected intensity between 50 and 150 in 5% steps",
);
const positiveNumber = narrowed(number, (n) => n > 0, "range", "expected a positive number");

const skipShape = { fromTick: nonNegativeInteger, toTick: nonNegativeInteger };
const trainerSampleShape = {
  receiptMonotonicMs: nonNegativeNumber,
  powerWatts: optionalOf(nonNegativeNumber),
  cadenceRpm: optionalOf(nonNegativeNumber),
};
const hrSampleShape = { receiptMonotonicMs: nonNegativeNumber, heartRateBpm: positiveNumber };

const snapshotShape = {
  snapshotSchemaVersion: number,
  phase: literalUnion(ENGINE_PHASES, "unknown-status"),
  outcome: nullableOf(literalUnion(RIDE_OUTCOMES, "unknown-status")),
  content: rideContentParser,
  ftpWatts: positiveNumber,
  assessment: boolean,
  trainerless: optionalOf(boolean),
  startedAtWallMs: nonNegativeNumber,
  activeWorkoutSeconds: nonNegativeInteger,
  skips: optionalOf(arrayOf(objectOf(skipShape))),
  lastMonotonicMs: nonNegativeNumber,
  activeTimeAnchorMs: nullableOf(nonNegativeNumber),
  activeMsIntoSecond: narrowed(
    number,
    (n) => n >= 0 && n < 1000,
    "range",
    "expected a sub-second millisecond value",
  ),
  intensityPercent: intensityParser,
  pendingConfirmation: nullableOf(literalUnion(["resume", "erg-on"] as const, "unknown-status")),
  countdownEndsAtMs: nullableOf(nonNegativeNumber),
  connectionGeneration: narrowed(
    number,
    (n) => Number.isInteger(n) && n >= 0,
    "format",
    "expected a non-negative integer generation",
  ),
  trainerConnected: boolean,
  controlGranted: boolean,
  hrConnected: boolean,
  lastTrainerEvidenceMs: nullableOf(nonNegativeNumber),
  pendingTrainerSamples: arrayOf(objectOf(trainerSampleShape)),
  pendingHrSamples: arrayOf(objectOf(hrSampleShape)),
  lastTargetWatts: nullableOf(nonNegativeNumber),
  assessmentEligible: boolean,
  lockedIntensityPercent: nullableOf(intensityParser),
};
const snapshotParser = objectOf(snapshotShape);

const wireSnapshot = wireOf(snapshotShape);
const wireSkip = wireOf(skipShape);
const wireTrainerSample = wireOf(trainerSampleShape);
const wireHrSample = wireOf(hrSampleShape);

export function serializeEngineSnapshot(state: EngineState): EngineSnapshot {
  return wireSnapshot({
    ...state,
    snapshotSchemaVersion: ENGINE_SNAPSHOT_SCHEMA_VERSION,
    content: toWireRideContent(state.content),
    trainerless: state.trainerless ? true : undefined,
    skips: state.skips.length > 0 ? state.skips.map(wireSkip) : undefined,
    pendingTrainerSamples: state.pendingTrainerSamples.map(wireTrainerSample),
    pendingHrSamples: state.pendingHrSamples.map(wireHrSample),
  }) as EngineSnapshot;
}

function skipsAreOrdered(s: EngineState, total: number): boolean {
  if (s.assessment) return false;
  let previousEnd = 0;
  for (const skip of s.skips) {
    if (skip.fromTick < previousEnd || skip.toTick <= skip.fromTick) return false;
    previousEnd = skip.toTick;
  }
  const position = s.activeWorkoutSeconds + skippedSeconds(s.skips);
  return previousEnd < total && position >= previousEnd && position <= total;
}

function crossFieldIssues(s: EngineState): ValidationIssue[] {
  const issues: ValidationIssue[] = [];
  const add = (field: string, message: string) =>
    issues.push(issue(`$.${field}`, "range", message));
  const total = totalWorkoutSeconds(s.content);
  const activePhase = s.phase === "riding" || s.phase === "erg-off";
  if ((s.phase === "finalized") !== (s.outcome !== null))
    add("outcome", "expected an outcome exactly when finalized");
  if (activePhase !== (s.activeTimeAnchorMs !== null)) {
    add("activeTimeAnchorMs", "expected an active-time anchor exactly in riding or erg-off");
  }
  if (s.phase === "countdown" && s.countdownEndsAtMs === null) {
    add("countdownEndsAtMs", "expected a countdown deadline in the countdown phase");
  }
  if (
    s.countdownEndsAtMs !== null &&
    !["countdown", "manual-pause", "reconnecting", "erg-off"].includes(s.phase)
  ) {
    add("countdownEndsAtMs", "unexpected countdown deadline for this phase");
  }
  if (s.controlGranted && !s.trainerConnected) {
    add("controlGranted", "control cannot be granted without a connected trainer");
  }
  if (activePhase && !s.controlGranted && !s.trainerless) {
    add("controlGranted", "riding and erg-off imply granted trainer control");
  }
  if (s.outcome === "completed" && s.activeWorkoutSeconds < total) {
    add("outcome", "a completed outcome requires the full planned duration");
  }
  if (s.outcome === "ended_early" && s.activeWorkoutSeconds === 0) {
    add("outcome", "a zero-execution save is a discard, not a Ride");
  }
  if (s.outcome === "ended_early" && s.activeWorkoutSeconds >= total) {
    add("outcome", "an ended-early outcome requires less than the planned duration");
  }
  if (s.pendingConfirmation === "resume" && s.countdownEndsAtMs !== null) {
    add(
      "pendingConfirmation",
      "a pending resume confirmation cannot coexist with a countdown deadline",
    );
  }
  if (s.pendingConfirmation === "erg-on" && s.countdownEndsAtMs !== null) {
    add(
      "pendingConfirmation",
      "a pending ERG re-entry confirmation cannot coexist with a countdown deadline",
    );
  }
  if (
    s.pendingConfirmation === "resume" &&
    s.phase !== "manual-pause" &&
    s.phase !== "reconnecting"
  ) {
    add(
      "pendingConfirmation",
      "a 'resume' confirmation only exists in manual-pause or reconnecting",
    );
  }
  if (s.pendingConfirmation === "erg-on" && s.phase !== "erg-off") {
    add("pendingConfirmation", "an 'erg-on' confirmation only exists in erg-off");
  }
  if (s.assessment !== (s.content.ftpAssessmentProtocol !== undefined)) {
    add("assessment", "expected assessment to match the content ftpAssessmentProtocol presence");
  }
  if (
    s.trainerless &&
    (s.assessment || s.trainerConnected || s.phase === "erg-off" || s.phase === "reconnecting")
  ) {
    add("trainerless", "expected a trainerless ride without a link, ERG Off or an assessment");
  }
  if (s.assessmentEligible && !s.assessment) {
    add("assessmentEligible", "expected eligibility only on assessment rides");
  }
  if (s.skips.length > 0 && !skipsAreOrdered(s, total)) {
    add("skips", "expected ordered skips the position passed inside a non-assessment plan");
  }
  if (s.activeWorkoutSeconds > total) {
    add("activeWorkoutSeconds", "expected active seconds within the planned duration");
  }
  if (s.phase === "preflight" && s.activeWorkoutSeconds > 0) {
    add("activeWorkoutSeconds", "expected zero active seconds before start");
  }
  return issues;
}

export function restoreEngineSnapshot(value: unknown): Result<EngineState> {
  if (isPlainRecord(value) && value.snapshotSchemaVersion !== ENGINE_SNAPSHOT_SCHEMA_VERSION) {
    return err([UNKNOWN_SNAPSHOT_VERSION]);
  }
  const parsed = snapshotParser(value, "$");
  if (!parsed.ok) return parsed;
  const v = parsed.value;
  const state: EngineState = Object.freeze({
    phase: v.phase,
    outcome: v.outcome,
    content: v.content,
    ftpWatts: v.ftpWatts,
    assessment: v.assessment,
    trainerless: v.trainerless === true,
    startedAtWallMs: v.startedAtWallMs,
    activeWorkoutSeconds: v.activeWorkoutSeconds,
    skips: v.skips ?? Object.freeze([]),
    lastMonotonicMs: v.lastMonotonicMs,
    activeTimeAnchorMs: v.activeTimeAnchorMs,
    activeMsIntoSecond: v.activeMsIntoSecond,
    intensityPercent: v.intensityPercent,
    pendingConfirmation: v.pendingConfirmation,
    countdownEndsAtMs: v.countdownEndsAtMs,
    connectionGeneration: v.connectionGeneration,
    trainerConnected: v.trainerConnected,
    controlGranted: v.controlGranted,
    hrConnected: v.hrConnected,
    lastTrainerEvidenceMs: v.lastTrainerEvidenceMs,
    pendingTrainerSamples: v.pendingTrainerSamples,
    pendingHrSamples: v.pendingHrSamples,
    lastTargetWatts: v.lastTargetWatts,
    assessmentEligible: v.assessmentEligible,
    lockedIntensityPercent: v.lockedIntensityPercent,
  });
  const issues = crossFieldIssues(state);
  return issues.length > 0 ? err(issues) : ok(state);
}
