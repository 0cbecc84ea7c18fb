import type { RideContent } from "../content/rideContent";
import { err, issue, ok, type Result, type ValidationIssue } from "../result/result";
import { workoutSteps } from "../workout/steps";
import { advanceTime, enterRiding, type Step } from "./advance";
import {
  CLEARING,
  currentTargetWatts,
  eligibilityAfterInterruption,
  isInMotion,
  isInsideScoredInterval,
  isReadyToRide,
  skippedSeconds,
  totalWorkoutSeconds,
  withPatch,
  workoutTickOf,
} from "./derive";
import {
  ended,
  intent,
  journal,
  journalPercent,
  jumped,
  setTargetPower,
  targetChanged,
} from "./effects";
import {
  ENGINE_COUNTDOWN_MS,
  ENGINE_SNAPSHOT_SCHEMA_VERSION,
  INTENSITY_MAX_PERCENT,
  INTENSITY_MIN_PERCENT,
  REWIND_GRACE_SECONDS,
  TRAINER_SILENCE_PAUSE_MS,
  UNKNOWN_SNAPSHOT_VERSION,
  type EngineEffect,
  type EngineEvent,
  type EngineRejection,
  type EngineRejectionCode,
  type EngineState,
  type EngineTransition,
  type HeartRateSample,
  type SkipRange,
  type TrainerSample,
} from "./types";

export interface InitialEngineOptions {
  readonly content: RideContent;
  readonly ftpWatts: number;
  readonly assessment: boolean;
  readonly trainerless?: boolean;
  readonly startedAtWallMs: number;
  readonly snapshotSchemaVersion: number;
}

export function createInitialEngineState(options: InitialEngineOptions): Result<EngineState> {
  const issues: ValidationIssue[] = [];
  const hasProtocol = options.content.ftpAssessmentProtocol !== undefined;
  const trainerless = options.trainerless === true;
  if (options.snapshotSchemaVersion !== ENGINE_SNAPSHOT_SCHEMA_VERSION) {
    issues.push(UNKNOWN_SNAPSHOT_VERSION);
  }
  if (!Number.isFinite(options.ftpWatts) || options.ftpWatts <= 0) {
    issues.push(issue("$.ftpWatts", "range", "expected positive ftp watts"));
  }
  if (!Number.isFinite(options.startedAtWallMs) || options.startedAtWallMs < 0) {
    issues.push(issue("$.startedAtWallMs", "range", "expected a non-negative wall clock start"));
  }
  if (options.assessment !== hasProtocol) {
    issues.push(
      issue(
        "$.assessment",
        "range",
        "expected assessment to match the content ftpAssessmentProtocol presence",
      ),
    );
  }
  if (trainerless && options.assessment) {
    issues.push(issue("$.trainerless", "range", "an FTP assessment needs a trainer"));
  }
  if (issues.length > 0) return err(issues);
  return ok(
    Object.freeze({
      phase: "preflight",
      outcome: null,
      content: options.content,
      ftpWatts: options.ftpWatts,
      assessment: options.assessment,
      trainerless,
      startedAtWallMs: options.startedAtWallMs,
      activeWorkoutSeconds: 0,
      skips: Object.freeze([]),
      lastMonotonicMs: 0,
      activeTimeAnchorMs: null,
      activeMsIntoSecond: 0,
      intensityPercent: 100,
      pendingConfirmation: null,
      countdownEndsAtMs: null,
      connectionGeneration: 0,
      trainerConnected: false,
      controlGranted: false,
      hrConnected: false,
      lastTrainerEvidenceMs: null,
      pendingTrainerSamples: Object.freeze([]),
      pendingHrSamples: Object.freeze([]),
      lastTargetWatts: null,
      assessmentEligible: options.assessment,
      lockedIntensityPercent: null,
    }),
  );
}

type Handled = Step | EngineRejection;

const reject = (code: EngineRejectionCode, message: string): EngineRejection =>
  Object.freeze({ code, message });
const step = (state: EngineState, effects: readonly EngineEffect[] = []): Step => ({
  state,
  effects,
});
const isRejection = (h: Handled): h is EngineRejection => "code" in h;

function rejected(state: EngineState, rejection: EngineRejection): EngineTransition {
  return Object.freeze({ state, effects: Object.freeze([]), rejection });
}

function enterReconnecting(
  before: EngineState,
  patch: Partial<EngineState>,
  effects: EngineEffect[],
): Step {
  return step(
    withPatch(before, {
      ...patch,
      ...CLEARING,
      phase: "reconnecting",
      assessmentEligible: eligibilityAfterInterruption(before),
    }),
    effects,
  );
}

function retarget(state: EngineState, effects: EngineEffect[]): Step {
  if (state.phase !== "riding" || !state.controlGranted) return step(state, effects);
  const x = currentTargetWatts(state);
  effects.push(setTargetPower(x));
  if (x === state.lastTargetWatts) return step(state, effects);
  effects.push(targetChanged(x));
  return step(withPatch(state, { lastTargetWatts: x }), effects);
}

function lockRelease(state: EngineState, effects: EngineEffect[]): void {
  if (state.lockedIntensityPercent !== null) {
    effects.push(journalPercent("intensity-lock-released", state.lockedIntensityPercent));
  }
}

const isGeneration = (g: unknown): g is number =>
  typeof g === "number" && Number.isInteger(g) && g >= 0;
const isNonNegative = (v: unknown): v is number =>
  typeof v === "number" && Number.isFinite(v) && v >= 0;
const isPausedPhase = (s: EngineState) => s.phase === "manual-pause" || s.phase === "reconnecting";
const isActivePhase = (s: EngineState) => s.phase === "riding" || s.phase === "erg-off";

type Handler = (s: EngineState, e: never, t: number) => Handled;

function start(s: EngineState, _e: EngineEvent, t: number): Handled {
  if (s.phase !== "preflight")
    return reject("illegal-phase", "'start' is only legal in 'preflight'");
  if (!isReadyToRide(s)) {
    return reject("not-confirmable", "start requires a connected trainer with control granted");
  }
  return step(withPatch(s, { phase: "countdown", countdownEndsAtMs: t + ENGINE_COUNTDOWN_MS }), [
    journal("ride-started"),
    intent("request-control"),
  ]);
}

function manualPause(s: EngineState): Handled {
  if (!isActivePhase(s))
    return reject("illegal-phase", "'manualPause' is only legal in 'riding' or 'erg-off'");
  return step(
    withPatch(s, {
      ...CLEARING,
      phase: "manual-pause",
      assessmentEligible: eligibilityAfterInterruption(s),
    }),
    [journal("paused"), intent("pause")],
  );
}

function requestResume(s: EngineState): Handled {
  if (!isPausedPhase(s)) {
    return reject(
      "illegal-phase",
      "'requestResume' is only legal in 'manual-pause' or 'reconnecting'",
    );
  }
  if (s.pendingConfirmation === "resume" || s.countdownEndsAtMs !== null) {
    return reject("duplicate", "a resume is already in progress");
  }
  if (!isReadyToRide(s))
    return reject("not-confirmable", "resume requires a connected trainer with control granted");
  return step(withPatch(s, { pendingConfirmation: "resume" }));
}

function confirmResume(s: EngineState, _e: EngineEvent, t: number): Handled {
  if (!isPausedPhase(s)) {
    return reject(
      "illegal-phase",
      "'confirmResume' is only legal in 'manual-pause' or 'reconnecting'",
    );
  }
  if (s.pendingConfirmation !== "resume")
    return reject("not-confirmable", "no resume request is pending");
  return step(
    withPatch(s, {
      pendingConfirmation: null,
      countdownEndsAtMs: t + ENGINE_COUNTDOWN_MS,
      assessmentEligible: eligibilityAfterInterruption(s),
    }),
  );
}

function requestErgOff(s: EngineState): Handled {
  if (s.phase !== "riding")
    return reject("illegal-phase", "'requestErgOff' is only legal in 'riding'");
  return step(
    withPatch(s, {
      phase: "erg-off",
      lastTargetWatts: null,
      assessmentEligible: eligibilityAfterInterruption(s),
    }),
    [journal("erg-off"), intent("stop")],
  );
}

function requestErgOn(s: EngineState): Handled {
  if (s.phase !== "erg-off")
    return reject("illegal-phase", "'requestErgOn' is only legal in 'erg-off'");
  if (s.pendingConfirmation === "erg-on" || s.countdownEndsAtMs !== null) {
    return reject("duplicate", "an ERG re-entry is already in progress");
  }
  return step(withPatch(s, { pendingConfirmation: "erg-on" }));
}

function confirmErgOn(s: EngineState, _e: EngineEvent, t: number): Handled {
  if (s.phase !== "erg-off")
    return reject("illegal-phase", "'confirmErgOn' is only legal in 'erg-off'");
  if (s.pendingConfirmation !== "erg-on")
    return reject("not-confirmable", "no ERG re-entry request is pending");
  return step(
    withPatch(s, { pendingConfirmation: null, countdownEndsAtMs: t + ENGINE_COUNTDOWN_MS }),
  );
}

function adjustIntensity(s: EngineState, e: { readonly deltaPercent: unknown }): Handled {
  if (s.phase !== "riding")
    return reject("illegal-phase", "'adjustIntensity' is only legal in 'riding'");
  const delta = e.deltaPercent;
  if (delta !== 5 && delta !== -5 && delta !== -10) {
    return reject("out-of-range", "expected a 5% step or a 10% reduction");
  }
  if (isInsideScoredInterval(s)) {
    return reject(
      "out-of-range",
      "intensity is fixed at 100% during the scored assessment interval",
    );
  }
  const n = Math.min(
    INTENSITY_MAX_PERCENT,
    Math.max(INTENSITY_MIN_PERCENT, s.intensityPercent + delta),
  );
  if (n === s.intensityPercent) return reject("out-of-range", "intensity is already at its bound");
  return retarget(withPatch(s, { intensityPercent: n }), [journalPercent("intensity-changed", n)]);
}

function jumpTo(s: EngineState, target: number): Handled {
  const position = workoutTickOf(s);
  if (target > position) {
    const skips = Object.freeze([
      ...s.skips,
      Object.freeze({ fromTick: position, toTick: target }),
    ]);
    return retarget(withPatch(s, { skips }), [jumped(s.activeWorkoutSeconds)]);
  }
  const kept: SkipRange[] = [];
  for (const skip of s.skips) {
    if (skip.toTick <= target) kept.push(skip);
    else if (skip.fromTick < target)
      kept.push(Object.freeze({ fromTick: skip.fromTick, toTick: target }));
  }
  const active = target - skippedSeconds(kept);
  return retarget(withPatch(s, { skips: Object.freeze(kept), activeWorkoutSeconds: active }), [
    jumped(active),
  ]);
}

function jumpGuard(s: EngineState, kind: string): EngineRejection | null {
  if (!isActivePhase(s))
    return reject("illegal-phase", `'${kind}' is only legal in 'riding' or 'erg-off'`);
  if (s.assessment)
    return reject("out-of-range", "an FTP assessment cannot jump between intervals");
  if (s.pendingConfirmation !== null || s.countdownEndsAtMs !== null) {
    return reject("not-confirmable", "an ERG re-entry is in progress; jump after it lands");
  }
  return null;
}

function seekTo(s: EngineState, e: { readonly tick: unknown }): Handled {
  const guard = jumpGuard(s, "seekTo");
  if (guard !== null) return guard;
  const tick = e.tick;
  if (
    typeof tick !== "number" ||
    !Number.isInteger(tick) ||
    tick < 0 ||
    tick >= totalWorkoutSeconds(s.content) ||
    tick === workoutTickOf(s)
  ) {
    return reject("out-of-range", "a seek lands on another whole second inside the plan");
  }
  return jumpTo(s, tick);
}

function skipInterval(s: EngineState): Handled {
  const guard = jumpGuard(s, "skipInterval");
  if (guard !== null) return guard;
  const position = workoutTickOf(s);
  const next = workoutSteps(s.content).find((st) => st.startTick > position);
  if (next === undefined) return reject("out-of-range", "there is no next interval");
  return jumpTo(s, next.startTick);
}

function rewindInterval(s: EngineState): Handled {
  const guard = jumpGuard(s, "rewindInterval");
  if (guard !== null) return guard;
  const position = workoutTickOf(s);
  if (position === 0) return reject("out-of-range", "the ride is at its first second");
  let target = 0;
  for (const st of workoutSteps(s.content))
    if (st.startTick + REWIND_GRACE_SECONDS <= position) target = st.startTick;
  return jumpTo(s, target);
}

function requestEnd(s: EngineState): Handled {
  if (!isActivePhase(s) && !isPausedPhase(s)) {
    return reject(
      "illegal-phase",
      "'requestEnd' is legal in 'riding', 'erg-off', 'manual-pause', or 'reconnecting'",
    );
  }
  const effects = isActivePhase(s) ? [journal("paused"), intent("pause")] : [];
  return step(withPatch(s, { ...CLEARING, phase: "ending" }), effects);
}

function finalizeEndedEarly(s: EngineState): Step {
  const effects: EngineEffect[] = [];
  lockRelease(s, effects);
  effects.push(intent("stop"), ended("ended_early"));
  return step(
    withPatch(s, { phase: "finalized", outcome: "ended_early", lockedIntensityPercent: null }),
    effects,
  );
}

function endChoice(s: EngineState, e: { readonly choice: unknown }): Handled {
  if (s.phase !== "ending") return reject("illegal-phase", "'endChoice' is only legal in 'ending'");
  switch (e.choice) {
    case "continue":
      if (isReadyToRide(s)) {
        return step(
          withPatch(s, {
            phase: "manual-pause",
            assessmentEligible: eligibilityAfterInterruption(s),
          }),
        );
      }
      return enterReconnecting(s, {}, [journal("reconnect-started")]);
    case "save-ended-early":
      if (s.activeWorkoutSeconds === 0) {
        return reject("out-of-range", "saving with zero active seconds is a discard, not a Ride");
      }
      return finalizeEndedEarly(s);
    case "discard": {
      const effects: EngineEffect[] = [];
      lockRelease(s, effects);
      effects.push(intent("stop"), journal("discarded"));
      return step(withPatch(s, { phase: "discarded", lockedIntensityPercent: null }), effects);
    }
    default:
      return reject("out-of-range", "unknown end choice");
  }
}

function discard(s: EngineState): Handled {
  if (s.phase !== "countdown" && !isPausedPhase(s)) {
    return reject(
      "illegal-phase",
      "'discard' is legal in 'countdown', 'manual-pause', or 'reconnecting'",
    );
  }
  const effects: EngineEffect[] = [];
  lockRelease(s, effects);
  effects.push(intent("stop"), journal("discarded"));
  return step(
    withPatch(s, {
      phase: "discarded",
      pendingConfirmation: null,
      countdownEndsAtMs: null,
      lockedIntensityPercent: null,
    }),
    effects,
  );
}

function generationCheck(s: EngineState, g: unknown): EngineRejection | null {
  if (!isGeneration(g)) return reject("out-of-range", "generation must be a non-negative integer");
  if (g < s.connectionGeneration)
    return reject("stale-generation", "connection generation is stale");
  return null;
}

function trainerConnected(s: EngineState, e: { readonly generation: unknown }): Handled {
  const bad = generationCheck(s, e.generation);
  if (bad !== null) return bad;
  const g = e.generation as number;
  if (g === s.connectionGeneration && s.trainerConnected)
    return reject("duplicate", "trainer is already connected");
  if (g > s.connectionGeneration) {
    const patch = { connectionGeneration: g, trainerConnected: true, controlGranted: false };
    if (isInMotion(s))
      return enterReconnecting(s, patch, [journal("control-lost"), journal("reconnect-started")]);
    return step(withPatch(s, { ...patch, pendingConfirmation: null, countdownEndsAtMs: null }));
  }
  return step(withPatch(s, { trainerConnected: true }));
}

function trainerControlGranted(s: EngineState, e: { readonly generation: unknown }): Handled {
  const bad = generationCheck(s, e.generation);
  if (bad !== null) return bad;
  if (e.generation !== s.connectionGeneration || !s.trainerConnected) {
    return reject("stale-generation", "control grant does not match the live connection");
  }
  if (s.controlGranted) return reject("duplicate", "control is already granted");
  return step(
    withPatch(s, { controlGranted: true }),
    s.phase === "reconnecting" ? [journal("control-regained")] : [],
  );
}

function trainerControlLost(s: EngineState, e: { readonly generation: unknown }): Handled {
  const bad = generationCheck(s, e.generation);
  if (bad !== null) return bad;
  if (e.generation !== s.connectionGeneration || !s.trainerConnected) {
    return reject("stale-generation", "control loss does not match the live connection");
  }
  if (!s.controlGranted) return reject("duplicate", "control is not currently granted");
  if (isInMotion(s)) {
    return enterReconnecting(s, { controlGranted: false }, [
      journal("control-lost"),
      journal("reconnect-started"),
    ]);
  }
  return step(
    withPatch(s, { controlGranted: false, pendingConfirmation: null, countdownEndsAtMs: null }),
    [journal("control-lost")],
  );
}

function trainerLost(s: EngineState, e: { readonly generation: unknown }): Handled {
  const bad = generationCheck(s, e.generation);
  if (bad !== null) return bad;
  if (e.generation !== s.connectionGeneration) {
    return reject("stale-generation", "generation does not match the live connection");
  }
  if (!s.trainerConnected) return reject("duplicate", "trainer is already disconnected");
  const patch = {
    trainerConnected: false,
    controlGranted: false,
    pendingTrainerSamples: Object.freeze([]),
    lastTrainerEvidenceMs: null,
  };
  if (isInMotion(s))
    return enterReconnecting(s, patch, [journal("control-lost"), journal("reconnect-started")]);
  return step(withPatch(s, { ...patch, pendingConfirmation: null, countdownEndsAtMs: null }), [
    journal("control-lost"),
  ]);
}

function hrConnected(s: EngineState): Handled {
  if (s.hrConnected) return reject("duplicate", "heart rate monitor is already connected");
  return step(withPatch(s, { hrConnected: true }));
}

function hrLost(s: EngineState): Handled {
  if (!s.hrConnected) return reject("duplicate", "heart rate monitor is already disconnected");
  return step(withPatch(s, { hrConnected: false, pendingHrSamples: Object.freeze([]) }));
}

/** Slots a sample into its second; the latest receipt of a second wins. */
function slotted<S extends { readonly receiptMonotonicMs: number }>(
  s: EngineState,
  pending: readonly S[],
  sample: S,
): readonly S[] {
  if (s.activeTimeAnchorMs === null) return pending;
  const secondStart = s.activeTimeAnchorMs - s.activeMsIntoSecond;
  const receipt = sample.receiptMonotonicMs;
  if (receipt < secondStart) return pending;
  const slotOf = (r: number) => Math.floor((r - secondStart) / 1000);
  const slot = slotOf(receipt);
  const same = pending.find((p) => slotOf(p.receiptMonotonicMs) === slot);
  if (same !== undefined && same.receiptMonotonicMs >= receipt) return pending;
  return Object.freeze([...pending.filter((p) => p !== same), Object.freeze(sample)]);
}

interface TrainerSampleFields {
  readonly connectionGeneration: unknown;
  readonly receiptMonotonicMs: unknown;
  readonly powerWatts?: unknown;
  readonly cadenceRpm?: unknown;
}

function trainerSample(s: EngineState, e: TrainerSampleFields): Handled {
  if (!isActivePhase(s))
    return reject("illegal-phase", "'trainerSample' is only counted in 'riding' or 'erg-off'");
  if (!isGeneration(e.connectionGeneration)) {
    return reject("out-of-range", "generation must be a non-negative integer");
  }
  if (e.connectionGeneration !== s.connectionGeneration || !s.trainerConnected) {
    return reject("stale-generation", "sample from a stale connection");
  }
  const receipt = e.receiptMonotonicMs;
  if (
    !isNonNegative(receipt) ||
    (e.powerWatts !== undefined && !isNonNegative(e.powerWatts)) ||
    (e.cadenceRpm !== undefined && !isNonNegative(e.cadenceRpm))
  ) {
    return reject("out-of-range", "sample values must be finite and non-negative");
  }
  const evidence = s.lastTrainerEvidenceMs;
  const lastTrainerEvidenceMs =
    evidence === null
      ? receipt
      : receipt < evidence + TRAINER_SILENCE_PAUSE_MS
        ? Math.max(evidence, receipt)
        : evidence;
  const sample: { -readonly [K in keyof TrainerSample]: TrainerSample[K] } = {
    receiptMonotonicMs: receipt,
  };
  if (e.powerWatts !== undefined) sample.powerWatts = e.powerWatts as number;
  if (e.cadenceRpm !== undefined) sample.cadenceRpm = e.cadenceRpm as number;
  return step(
    withPatch(s, {
      lastTrainerEvidenceMs,
      pendingTrainerSamples: slotted<TrainerSample>(s, s.pendingTrainerSamples, sample),
    }),
  );
}

function hrSample(
  s: EngineState,
  e: { readonly receiptMonotonicMs: unknown; readonly heartRateBpm: unknown },
): Handled {
  if (!isActivePhase(s))
    return reject("illegal-phase", "'hrSample' is only counted in 'riding' or 'erg-off'");
  const receipt = e.receiptMonotonicMs;
  const bpm = e.heartRateBpm;
  if (!isNonNegative(receipt) || typeof bpm !== "number" || !Number.isFinite(bpm) || bpm <= 0) {
    return reject("out-of-range", "heart rate sample must be finite and positive");
  }
  const sample: HeartRateSample = { receiptMonotonicMs: receipt, heartRateBpm: bpm };
  return step(
    withPatch(s, { pendingHrSamples: slotted<HeartRateSample>(s, s.pendingHrSamples, sample) }),
  );
}

function advanceTo(s: EngineState, _e: EngineEvent, t: number): Handled {
  switch (s.phase) {
    case "riding":
    case "erg-off":
      return advanceTime(s, t, []);
    case "countdown":
    case "manual-pause":
    case "reconnecting": {
      const endsAt = s.countdownEndsAtMs;
      if (endsAt === null || t < endsAt) return step(s);
      if (!isReadyToRide(s)) return enterReconnecting(s, {}, [journal("reconnect-started")]);
      return enterRiding(s, endsAt, t, [
        journal(s.phase === "countdown" ? "countdown-finished" : "resumed"),
      ]);
    }
    default:
      return reject("illegal-phase", "'advanceTo' is not legal before start or while ending");
  }
}

const HANDLERS: Readonly<Record<string, Handler>> = Object.freeze({
  start,
  manualPause,
  requestResume,
  confirmResume,
  requestErgOff,
  requestErgOn,
  confirmErgOn,
  adjustIntensity,
  skipInterval,
  rewindInterval,
  seekTo,
  requestEnd,
  endChoice,
  discard,
  trainerSample,
  hrSample,
  trainerConnected,
  trainerControlGranted,
  trainerControlLost,
  trainerLost,
  hrConnected,
  hrLost,
  advanceTo,
});

const TRAINER_ONLY = new Set([
  "trainerSample",
  "trainerConnected",
  "trainerControlGranted",
  "trainerControlLost",
  "trainerLost",
  "requestErgOff",
]);

function finish(
  before: EngineState,
  handled: Step,
  t: number,
  keepClock: boolean,
): EngineTransition {
  let state = handled.state;
  if (!keepClock && state.lastMonotonicMs !== t) state = withPatch(state, { lastMonotonicMs: t });
  const effects = before.trainerless
    ? handled.effects.filter((effect) => effect.kind !== "trainerIntent")
    : handled.effects;
  return Object.freeze({ state, effects: Object.freeze(effects) });
}

/** Applies one event; a refused event leaves the state exactly as it was. */
export function applyEngineEvent(state: EngineState, event: EngineEvent): EngineTransition {
  if (state.phase === "finalized" || state.phase === "discarded") {
    return rejected(
      state,
      reject("illegal-phase", `no events are legal in terminal phase '${state.phase}'`),
    );
  }
  const t: unknown = (event as { monotonicMs?: unknown }).monotonicMs;
  if (typeof t !== "number" || !Number.isFinite(t) || t < state.lastMonotonicMs) {
    return rejected(state, reject("out-of-range", "monotonicMs must not move backwards"));
  }
  const kind: unknown = (event as { kind?: unknown }).kind;
  const handler =
    typeof kind === "string" && Object.hasOwn(HANDLERS, kind) ? HANDLERS[kind] : undefined;
  if (handler === undefined) return rejected(state, reject("out-of-range", "unknown event kind"));
  if (state.trainerless && TRAINER_ONLY.has(kind as string)) {
    return rejected(state, reject("not-confirmable", "a trainerless ride has no trainer"));
  }
  const handled = handler(state, event as never, t);
  if (isRejection(handled)) return rejected(state, handled);
  return finish(state, handled, t, kind === "trainerSample" || kind === "hrSample");
}

/** Starts and enters riding at once, for drivers whose preflight already counted down. */
export function startAfterPreflightCountdown(
  state: EngineState,
  monotonicMs: number,
): EngineTransition {
  const started = applyEngineEvent(state, { kind: "start", monotonicMs });
  if (started.rejection !== undefined) return started;
  const riding = enterRiding(started.state, monotonicMs, monotonicMs, [
    journal("ride-started"),
    journal("countdown-finished"),
  ]);
  return finish(state, riding, monotonicMs, false);
}

/** Drops a requested or counting-down resume or ERG re-entry. */
export function cancelPendingReentry(state: EngineState, monotonicMs: number): EngineTransition {
  if (state.phase !== "erg-off" && !isPausedPhase(state)) {
    return rejected(
      state,
      reject("illegal-phase", "only a paused or ERG-Off re-entry can be cancelled"),
    );
  }
  if (!Number.isFinite(monotonicMs) || monotonicMs < state.lastMonotonicMs) {
    return rejected(state, reject("out-of-range", "monotonicMs must not move backwards"));
  }
  const cleared = withPatch(state, { pendingConfirmation: null, countdownEndsAtMs: null });
  const advanced = applyEngineEvent(cleared, { kind: "advanceTo", monotonicMs });
  return advanced.rejection !== undefined ? rejected(state, advanced.rejection) : advanced;
}
