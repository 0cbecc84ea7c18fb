import {
  applyEngineEvent,
  currentTargetWatts,
  effectiveIntensityPercent,
  ftpPercentAt,
  ftpZoneIndex,
  INTENSITY_MAX_PERCENT,
  INTENSITY_MIN_PERCENT,
  wattsForFtpPercent,
  workoutSteps,
  workoutTickOf,
  type EngineEvent,
  type EngineState,
  type PendingConfirmation,
  type RideContent,
  type WorkoutStep,
} from "@corvanta/domain";
import { confirmationTargetWatts } from "../ride/confirmation";
import type { RideIntent } from "../ride/intents";
import type { RideStatus } from "../ride/types";
import { RAW_POWER_WINDOW_MS, type CockpitSnapshot } from "./store";

export const INSTRUCTION_FRESH_SECONDS = 15;
export const TRANSITION_WARNING_SECONDS = 10;
export const ON_TARGET_TOLERANCE = 0.05;
export const LIVE_DATA_WINDOW_MS = 3000;

export type CockpitScreen = "ready" | "no-workout" | "not-found";
export type CockpitState =
  | Exclude<CockpitScreen, "ready">
  | "no-ftp"
  | "not-connected"
  | "paused"
  | Exclude<EngineState["phase"], "manual-pause">;
export type CockpitTrainer = "unknown" | "none" | "connected" | "control-lost" | "disconnected";

/** What the interface strings turn into a cue for an interval. */
export interface IntervalSummary {
  readonly index: number;
  readonly count: number;
  readonly targetWatts: number | null;
  readonly targetFtpPercent: number | null;
  readonly durationSeconds: number;
}

export interface CockpitInput {
  readonly screen: CockpitScreen;
  readonly content: RideContent | null;
  readonly ftpWatts: number | null;
  readonly snapshot: CockpitSnapshot;
  readonly cue: (summary: IntervalSummary) => string;
}

export type CockpitControlId =
  | "pause"
  | "intensity-down"
  | "intensity-up"
  | "erg-off"
  | "erg-on"
  | "confirm-erg-on"
  | "rewind-interval"
  | "skip-interval"
  | "cancel-seek"
  | "confirm-seek"
  | "resume"
  | "confirm-resume"
  | "end"
  | "continue"
  | "save-ended-early"
  | "discard"
  | "start";

/** One dock control: the intent it dispatches through the intent port and whether it is enabled now. */
export interface CockpitControl {
  readonly id: CockpitControlId;
  readonly intent: RideIntent;
  readonly enabled: boolean;
  readonly primary: boolean;
}

export interface CockpitView {
  readonly state: CockpitState;
  readonly terminal: boolean;
  readonly countdownSecondsLeft: number | null;
  readonly targetWatts: number | null;
  readonly confirmationTargetWatts: number | null;
  readonly intensityPercent: number;
  readonly rideStatus: RideStatus;
  readonly targetFtpPercent: number | null;
  readonly power3s: number | null;
  readonly cadence: number | null;
  readonly heartRate: number | null;
  readonly elapsedSeconds: number;
  readonly remainingSeconds: number;
  readonly currentInterval: {
    readonly index: number;
    readonly count: number;
    readonly targetWatts: number | null;
    readonly targetFtpPercent: number | null;
    readonly endsInSeconds: number;
    readonly ramp: boolean;
  } | null;
  readonly nextInterval: {
    readonly targetWatts: number | null;
    readonly targetFtpPercent: number;
    readonly durationSeconds: number;
  } | null;
  readonly instruction: { readonly text: string; readonly fresh: boolean };
  readonly transition: { readonly inSeconds: number; readonly deltaWatts: number | null } | null;
  readonly zone: number | null;
  readonly targetStatus: {
    readonly kind: "on-target" | "above" | "below";
    readonly watts: number;
  } | null;
  readonly trace: readonly (number | null)[];
  readonly heartRateConnected: boolean;
  readonly seekable: boolean;
  readonly seek: {
    readonly tick: number;
    readonly back: boolean;
    readonly seconds: number;
    readonly interval: {
      readonly index: number;
      readonly count: number;
      readonly targetFtpPercent: number;
      readonly ramp: boolean;
    } | null;
  } | null;
  readonly trainer: CockpitTrainer;
  readonly controls: readonly CockpitControl[];
  readonly secondary: {
    readonly np: number | null;
    readonly intensityFactor: number | null;
    readonly tss: number | null;
    readonly kilojoules: number | null;
  } | null;
}

export interface ControlsInput {
  readonly state: CockpitState;
  readonly intensity: number;
  readonly pending: PendingConfirmation | null;
  readonly trainer: CockpitTrainer;
  readonly countdownRunning: boolean;
  readonly assessmentLocked: boolean;
  readonly activeWorkoutSeconds: number;
  readonly confirmationTarget: number | null;
  readonly jumps: { readonly back: number | null; readonly forward: number | null };
  readonly recordingFailed: boolean;
  readonly seekTick: number | null;
}

const control = (
  id: CockpitControlId,
  intent: RideIntent,
  enabled: boolean,
  primary = false,
): CockpitControl => Object.freeze({ id, intent: Object.freeze(intent), enabled, primary });

/** The controls of a state, in dock order, with their enabled flags. */
export function selectCockpitControls(input: ControlsInput): readonly CockpitControl[] {
  const ready = input.trainer === "connected" || input.trainer === "none";
  const usable = ready || input.trainer === "control-lost";
  const free = !input.countdownRunning;
  const target = input.confirmationTarget;
  const pause = () => control("pause", { kind: "manualPause" }, true);
  const jumps = () => [
    control("rewind-interval", { kind: "previewSeek", tick: input.jumps.back }, input.jumps.back !== null),
    control("skip-interval", { kind: "previewSeek", tick: input.jumps.forward }, input.jumps.forward !== null),
  ];
  const seekPair = () =>
    input.seekTick === null
      ? []
      : [
          control("cancel-seek", { kind: "previewSeek", tick: null }, true),
          control("confirm-seek", { kind: "seekTo", tick: input.seekTick }, true),
        ];
  const end = () => control("end", { kind: "requestEnd" }, true);
  const endIfFailed = () => (input.recordingFailed ? [end()] : []);
  let controls: CockpitControl[];
  switch (input.state) {
    case "no-workout":
    case "not-found":
    case "no-ftp":
    case "not-connected":
      controls = [control("start", { kind: "start" }, false, true)];
      break;
    case "preflight":
      controls = [control("start", { kind: "start" }, ready, true)];
      break;
    case "countdown":
    case "finalized":
    case "discarded":
      controls = [];
      break;
    case "riding":
      controls = [
        pause(),
        control(
          "intensity-down",
          { kind: "adjustIntensity", deltaPercent: -5 },
          !input.assessmentLocked && input.intensity > INTENSITY_MIN_PERCENT,
        ),
        control(
          "intensity-up",
          { kind: "adjustIntensity", deltaPercent: 5 },
          !input.assessmentLocked && input.intensity < INTENSITY_MAX_PERCENT,
        ),
        ...(input.trainer === "none" ? [] : [control("erg-off", { kind: "requestErgOff" }, true)]),
        ...jumps(),
        ...seekPair(),
        ...endIfFailed(),
      ];
      break;
    case "erg-off":
      controls = [
        pause(),
        input.pending === "erg-on"
          ? control(
              "confirm-erg-on",
              { kind: "confirmErgOn", expectedTargetWatts: target ?? 0 },
              ready && free && target !== null,
              true,
            )
          : control("erg-on", { kind: "requestErgOn" }, ready && free),
        ...jumps(),
        ...seekPair(),
        ...endIfFailed(),
      ];
      break;
    case "paused":
    case "reconnecting":
      controls = [
        input.pending === "resume"
          ? control(
              "confirm-resume",
              { kind: "confirmResume", expectedTargetWatts: target ?? 0 },
              ready && free && target !== null,
              true,
            )
          : control("resume", { kind: "requestResume" }, usable && free),
        end(),
      ];
      break;
    case "ending":
      controls = [
        control("continue", { kind: "endChoice", choice: "continue" }, true),
        control(
          "save-ended-early",
          { kind: "endChoice", choice: "save-ended-early" },
          input.activeWorkoutSeconds > 0,
          true,
        ),
        control("discard", { kind: "endChoice", choice: "discard" }, true),
      ];
      break;
  }
  return Object.freeze(controls);
}

const BUSY_ALLOWED: ReadonlySet<CockpitControlId> = new Set([
  "pause",
  "end",
  "erg-off",
  "continue",
  "save-ended-early",
  "discard",
]);
const RECORDING_FAILED_ALLOWED: ReadonlySet<CockpitControlId> = new Set([
  "end",
  "continue",
  "save-ended-early",
  "discard",
]);

function stepAt(steps: readonly WorkoutStep[], tick: number): WorkoutStep | null {
  const last = steps[steps.length - 1];
  for (const step of steps) {
    const end = step.startTick + step.durationSeconds;
    if (step.startTick <= tick && (tick < end || (step === last && tick === end))) return step;
  }
  return null;
}

function instructionOf(
  content: RideContent | null,
  steps: readonly WorkoutStep[],
  tick: number,
): { readonly text: string; readonly tick: number } | null {
  let found: { text: string; tickSeconds: number } | null = null;
  for (const instruction of content?.timedInstructions ?? []) {
    if (instruction.tickSeconds <= tick && (found === null || instruction.tickSeconds >= found.tickSeconds))
      found = instruction;
  }
  if (found === null) return null;
  const at = found.tickSeconds;
  const superseded = steps.some((step) => step.startTick > at && tick >= step.startTick);
  return superseded ? null : { text: found.text, tick: at };
}

function trainerOf(engine: EngineState | null): CockpitTrainer {
  if (engine === null) return "unknown";
  if (engine.trainerless) return "none";
  if (!engine.trainerConnected) return "disconnected";
  return engine.controlGranted ? "connected" : "control-lost";
}

function referenceTarget(snapshot: CockpitSnapshot, current: number | null): number | null {
  if (current === null) return null;
  const recent = snapshot.trace.slice(-2).map((entry) => entry.targetWatts);
  if (recent.some((watts) => Math.abs(watts - current) > ON_TARGET_TOLERANCE * current)) return null;
  const all = [...recent, current];
  return Math.round(all.reduce((sum, watts) => sum + watts, 0) / all.length);
}

function trialTick(engine: EngineState, event: EngineEvent): number | null {
  const trial = applyEngineEvent(engine, event);
  return trial.rejection === undefined ? workoutTickOf(trial.state) : null;
}

/** Turns one cockpit snapshot into everything the ride screen and the coach show. Pure. */
export function selectCockpit(input: CockpitInput): CockpitView {
  const { snapshot } = input;
  const engine = snapshot.engine;
  const now = snapshot.nowMonotonicMs;
  const status = snapshot.rideStatus;
  const content = engine?.content ?? input.content;
  const ftp = engine?.ftpWatts ?? input.ftpWatts;
  const tick = engine === null ? 0 : workoutTickOf(engine);
  const steps = content === null ? [] : workoutSteps(content);
  const lastStep = steps[steps.length - 1];
  const end = lastStep === undefined ? 0 : lastStep.startTick + lastStep.durationSeconds;
  const clamped = Math.min(tick, end);
  const intensityAt = (at: number) => (engine === null ? 100 : effectiveIntensityPercent(engine, at));
  const intensity = intensityAt(clamped);
  const percentNow = content === null ? null : ftpPercentAt(content, clamped);

  const state: CockpitState =
    input.screen !== "ready"
      ? input.screen
      : engine === null
        ? ftp === null
          ? "no-ftp"
          : "not-connected"
        : engine.phase === "manual-pause"
          ? "paused"
          : engine.phase;

  const step = stepAt(steps, clamped);
  const currentInterval =
    step === null
      ? null
      : Object.freeze({
          index: step.index,
          count: steps.length,
          targetWatts:
            ftp === null || percentNow === null ? null : wattsForFtpPercent(percentNow, ftp, intensity),
          targetFtpPercent: percentNow === null ? null : (percentNow * intensity) / 100,
          endsInSeconds: Math.max(0, step.startTick + step.durationSeconds - tick),
          ramp: step.startFtpPercent !== step.endFtpPercent,
        });
  const following = step === null ? undefined : steps[steps.indexOf(step) + 1];
  const nextInterval =
    following === undefined
      ? null
      : (() => {
          const percent = (following.startFtpPercent * intensityAt(following.startTick)) / 100;
          return Object.freeze({
            targetWatts: ftp === null ? null : wattsForFtpPercent(percent, ftp, 100),
            targetFtpPercent: percent,
            durationSeconds: following.durationSeconds,
          });
        })();

  const timed = instructionOf(content, steps, tick);
  const cueText =
    step === null || currentInterval === null
      ? ""
      : input.cue(
          Object.freeze({
            index: step.index,
            count: steps.length,
            targetWatts: currentInterval.targetWatts,
            targetFtpPercent: currentInterval.targetFtpPercent,
            durationSeconds: step.durationSeconds,
          }),
        );
  const freshFrom = timed?.tick ?? step?.startTick;
  const instruction = Object.freeze({
    text: timed?.text ?? cueText,
    fresh: freshFrom !== undefined && tick - freshFrom < INSTRUCTION_FRESH_SECONDS,
  });

  const trainer = trainerOf(engine);
  const live =
    engine !== null && (trainer === "connected" || trainer === "control-lost")
      ? snapshot.ring.filter(
          (sample) =>
            sample.connectionGeneration === engine.connectionGeneration &&
            now - sample.receiptMonotonicMs < RAW_POWER_WINDOW_MS,
        )
      : [];
  const power3s =
    live.length === 0
      ? null
      : Math.round(live.reduce((sum, sample) => sum + sample.powerWatts, 0) / live.length);
  const cadence = live.at(-1)?.cadenceRpm ?? null;
  const heartRate =
    engine?.hrConnected === true &&
    snapshot.hr !== null &&
    snapshot.hrReceiptMonotonicMs !== null &&
    now - snapshot.hrReceiptMonotonicMs <= LIVE_DATA_WINDOW_MS
      ? snapshot.hr
      : null;

  const targetWatts = engine === null ? null : currentTargetWatts(engine);
  const riding = state === "riding" || state === "erg-off";
  const reference = referenceTarget(snapshot, targetWatts);
  const deviation = riding && power3s !== null && reference !== null ? power3s - reference : null;
  const targetStatus =
    deviation === null || reference === null
      ? null
      : Object.freeze({
          kind:
            Math.abs(deviation) <= ON_TARGET_TOLERANCE * reference
              ? ("on-target" as const)
              : deviation > 0
                ? ("above" as const)
                : ("below" as const),
          watts: Math.abs(deviation),
        });
  const transition =
    riding &&
    currentInterval !== null &&
    currentInterval.endsInSeconds >= 1 &&
    currentInterval.endsInSeconds <= TRANSITION_WARNING_SECONDS
      ? Object.freeze({
          inSeconds: currentInterval.endsInSeconds,
          deltaWatts:
            nextInterval?.targetWatts == null || currentInterval.targetWatts === null
              ? null
              : nextInterval.targetWatts - currentInterval.targetWatts,
        })
      : null;
  const zone = power3s === null || ftp === null ? null : 1 + ftpZoneIndex((100 * power3s) / ftp);

  const acceptable = (to: number) =>
    engine !== null &&
    status.failure !== "recording" &&
    applyEngineEvent(engine, { kind: "seekTo", tick: to, monotonicMs: engine.lastMonotonicMs })
      .rejection === undefined;
  const preview = snapshot.seekPreview;
  const previewStep = preview === null ? null : stepAt(steps, preview.tick);
  const seek =
    preview === null || !acceptable(preview.tick)
      ? null
      : Object.freeze({
          tick: preview.tick,
          back: preview.back,
          seconds: Math.abs(preview.tick - tick),
          interval:
            previewStep === null
              ? null
              : Object.freeze({
                  index: previewStep.index,
                  count: steps.length,
                  targetFtpPercent: (previewStep.startFtpPercent * intensityAt(preview.tick)) / 100,
                  ramp: previewStep.startFtpPercent !== previewStep.endFtpPercent,
                }),
        });
  const at = engine?.lastMonotonicMs ?? 0;
  const jumps = {
    back: engine === null ? null : trialTick(engine, { kind: "rewindInterval", monotonicMs: at }),
    forward: engine === null ? null : trialTick(engine, { kind: "skipInterval", monotonicMs: at }),
  };
  const confirmation = engine === null ? null : confirmationTargetWatts(engine);
  const controls = selectCockpitControls({
    state,
    intensity,
    pending: engine?.pendingConfirmation ?? null,
    trainer,
    countdownRunning: engine?.countdownEndsAtMs != null,
    assessmentLocked: engine?.lockedIntensityPercent != null,
    activeWorkoutSeconds: engine?.activeWorkoutSeconds ?? 0,
    confirmationTarget: confirmation,
    jumps,
    recordingFailed: status.failure === "recording",
    seekTick: seek?.tick ?? null,
  }).map((c) => {
    const enabled =
      c.enabled &&
      (!status.busy || BUSY_ALLOWED.has(c.id)) &&
      (status.failure !== "recording" || RECORDING_FAILED_ALLOWED.has(c.id));
    return enabled === c.enabled ? c : Object.freeze({ ...c, enabled });
  });
  const metrics = snapshot.metrics;

  return Object.freeze({
    state,
    terminal: state === "no-workout" || state === "not-found" || state === "finalized" || state === "discarded",
    countdownSecondsLeft:
      engine?.countdownEndsAtMs == null
        ? null
        : Math.max(1, Math.ceil((engine.countdownEndsAtMs - now) / 1000)),
    targetWatts,
    confirmationTargetWatts: confirmation,
    intensityPercent: intensity,
    rideStatus: status,
    targetFtpPercent: percentNow === null ? null : (percentNow * intensity) / 100,
    power3s,
    cadence,
    heartRate,
    elapsedSeconds: tick,
    remainingSeconds: Math.max(0, end - tick),
    currentInterval,
    nextInterval,
    instruction,
    transition,
    zone,
    targetStatus,
    trace: Object.freeze(
      snapshot.trace.map((entry) =>
        entry.powerWatts === null || entry.targetWatts <= 0
          ? null
          : (entry.powerWatts - entry.targetWatts) / entry.targetWatts,
      ),
    ),
    heartRateConnected: engine?.hrConnected ?? false,
    seekable: acceptable(tick === 0 ? 1 : 0),
    seek,
    trainer,
    controls: Object.freeze(controls),
    secondary:
      metrics === null
        ? null
        : Object.freeze({
            np: metrics.normalizedPowerWatts,
            intensityFactor: ftp === null ? null : metrics.intensityFactor(ftp),
            tss: ftp === null ? null : metrics.tss(ftp),
            kilojoules: metrics.averagePowerWatts === null ? null : metrics.kilojoules,
          }),
  });
}

const SECONDARY: ReadonlySet<CockpitControlId> = new Set([
  "end",
  "confirm-erg-on",
  "cancel-seek",
  "confirm-seek",
  "continue",
  "discard",
]);
const MAIN: readonly CockpitControlId[] = ["start", "pause", "resume", "confirm-resume", "save-ended-early"];

/** The dock's places for a list of controls. */
export interface Dock {
  readonly tuning: {
    readonly down: CockpitControl | null;
    readonly up: CockpitControl | null;
    readonly erg: CockpitControl | null;
  } | null;
  readonly secondary: readonly CockpitControl[];
  readonly back: CockpitControl | null;
  readonly main: CockpitControl | null;
  readonly forward: CockpitControl | null;
}

export function arrangeDock(controls: readonly CockpitControl[]): Dock {
  const find = (id: CockpitControlId) => controls.find((c) => c.id === id) ?? null;
  const secondary = controls.filter((c) => SECONDARY.has(c.id));
  const erg = find("erg-off") ?? find("erg-on");
  const down = find("intensity-down");
  return Object.freeze({
    tuning:
      (erg !== null || down !== null) && secondary.length === 0
        ? Object.freeze({ down, up: find("intensity-up"), erg })
        : null,
    secondary: Object.freeze(secondary),
    back: find("rewind-interval"),
    main: controls.find((c) => MAIN.includes(c.id)) ?? null,
    forward: find("skip-interval"),
  });
}

/** True for controls whose use throws recorded data away: discard, and a confirmed seek backwards. */
export function controlLosesData(
  control: Pick<CockpitControl, "id">,
  seek: Pick<NonNullable<CockpitView["seek"]>, "back"> | null,
): boolean {
  return control.id === "discard" || (control.id === "confirm-seek" && seek?.back === true);
}
