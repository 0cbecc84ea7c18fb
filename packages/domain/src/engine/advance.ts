import {
  ended,
  intent,
  journal,
  journalPercent,
  journalSample,
  metricsSample,
  setTargetPower,
  targetChanged,
} from "./effects";
import {
  CLEARING,
  currentTargetWatts,
  isScoredTick,
  skippedSeconds,
  targetForTick,
  totalWorkoutSeconds,
  withPatch,
} from "./derive";
import {
  TARGET_KEEPALIVE_SECONDS,
  TRAINER_SILENCE_PAUSE_MS,
  type EngineEffect,
  type EngineState,
  type HeartRateSample,
  type TrainerSample,
} from "./types";

export interface Step {
  readonly state: EngineState;
  readonly effects: readonly EngineEffect[];
}

/** Takes the latest sample received in [start, end) and drops every sample received before end. */
function takeSecond<S extends { readonly receiptMonotonicMs: number }>(
  pending: readonly S[],
  start: number,
  end: number,
): { taken: S | undefined; rest: readonly S[] } {
  let taken: S | undefined;
  let dropped = 0;
  for (const sample of pending) {
    if (sample.receiptMonotonicMs >= end) continue;
    dropped++;
    if (
      sample.receiptMonotonicMs >= start &&
      (taken === undefined || sample.receiptMonotonicMs > taken.receiptMonotonicMs)
    ) {
      taken = sample;
    }
  }
  if (dropped === 0) return { taken, rest: pending };
  return { taken, rest: Object.freeze(pending.filter((s) => s.receiptMonotonicMs >= end)) };
}

/** Completes every active second due by t, stopping at trainer silence, an ERG re-entry or the plan's end. */
export function advanceTime(s: EngineState, t: number, effects: EngineEffect[]): Step {
  const total = totalWorkoutSeconds(s.content);
  const skipped = skippedSeconds(s.skips);
  let mode = s.phase;
  let anchor = s.activeTimeAnchorMs ?? t;
  let into = s.activeMsIntoSecond;
  let active = s.activeWorkoutSeconds;
  const evidence = s.lastTrainerEvidenceMs ?? anchor;
  let reentryAt = s.countdownEndsAtMs;
  let trainerPending = s.pendingTrainerSamples;
  let hrPending = s.pendingHrSamples;
  let lastTarget = s.lastTargetWatts;
  let eligible = s.assessmentEligible;
  let locked = s.lockedIntensityPercent;
  const hasTrainer = !s.trainerless;

  for (;;) {
    const silenceAt = hasTrainer ? evidence + TRAINER_SILENCE_PAUSE_MS : Infinity;
    const ergOnAt = mode === "erg-off" && reentryAt !== null ? reentryAt : Infinity;
    const horizon = Math.min(t, silenceAt, ergOnAt);

    while (anchor + (1000 - into) <= horizon) {
      const end = anchor + 1000 - into;
      const start = end - 1000;
      const tick = active + skipped;
      const trainer = takeSecond<TrainerSample>(trainerPending, start, end);
      const hr = takeSecond<HeartRateSample>(hrPending, start, end);
      trainerPending = trainer.rest;
      hrPending = hr.rest;
      const inside = isScoredTick(s, tick);
      const intensity = inside ? 100 : s.intensityPercent;
      if (inside && (tick === 0 || !isScoredTick(s, tick - 1))) {
        locked = s.intensityPercent;
        effects.push(journalPercent("intensity-lock-engaged", locked));
      } else if (!inside && tick > 0 && isScoredTick(s, tick - 1)) {
        effects.push(journalPercent("intensity-lock-released", locked ?? s.intensityPercent));
        locked = null;
      }
      const target = targetForTick(s, tick);
      if (inside && mode === "erg-off") eligible = false;
      const values = {
        powerWatts: trainer.taken?.powerWatts,
        cadenceRpm: trainer.taken?.cadenceRpm,
        heartRateBpm: hr.taken?.heartRateBpm,
        receiptMonotonicMs: trainer.taken?.receiptMonotonicMs,
      };
      effects.push(
        journalSample(tick, active, values, target, intensity, mode === "riding" && hasTrainer),
      );
      effects.push(metricsSample(values));
      anchor = end;
      into = 0;
      active += 1;

      if (active + skipped >= total) {
        if (locked !== null) effects.push(journalPercent("intensity-lock-released", locked));
        const outcome = skipped === 0 ? "completed" : "ended_early";
        effects.push(intent("stop"), ended(outcome));
        return {
          state: withPatch(s, {
            phase: "finalized",
            outcome,
            activeWorkoutSeconds: active,
            ...CLEARING,
            activeMsIntoSecond: 0,
            lastTargetWatts: lastTarget,
            lastTrainerEvidenceMs: evidence,
            assessmentEligible: eligible,
            lockedIntensityPercent: null,
            lastMonotonicMs: t,
          }),
          effects,
        };
      }

      if (mode === "riding" && s.controlGranted && horizon !== silenceAt) {
        const x = targetForTick(s, active + skipped);
        if (x !== lastTarget) {
          effects.push(setTargetPower(x), targetChanged(x));
          lastTarget = x;
        } else if (active % TARGET_KEEPALIVE_SECONDS === 0) {
          effects.push(setTargetPower(x));
        }
      }
    }

    into += horizon - anchor;
    anchor = horizon;

    if (horizon === silenceAt) {
      effects.push(journal("reconnect-started"), intent("pause"));
      return {
        state: withPatch(s, {
          phase: "reconnecting",
          activeWorkoutSeconds: active,
          ...CLEARING,
          activeMsIntoSecond: into,
          controlGranted: false,
          lastTargetWatts: lastTarget,
          lastTrainerEvidenceMs: null,
          assessmentEligible: eligible && !isScoredTick(s, active),
          lockedIntensityPercent: locked,
          lastMonotonicMs: t,
        }),
        effects,
      };
    }
    if (horizon !== ergOnAt) break;

    mode = "riding";
    reentryAt = null;
    effects.push(journal("erg-on"));
    if (s.controlGranted) {
      const x = targetForTick(s, active + skipped);
      effects.push(intent("start-resume"), setTargetPower(x));
      if (x !== lastTarget) {
        effects.push(targetChanged(x));
        lastTarget = x;
      }
    }
  }

  return {
    state: withPatch(s, {
      phase: mode,
      activeWorkoutSeconds: active,
      activeTimeAnchorMs: anchor,
      activeMsIntoSecond: into,
      countdownEndsAtMs: reentryAt,
      pendingTrainerSamples: trainerPending,
      pendingHrSamples: hrPending,
      lastTargetWatts: lastTarget,
      lastTrainerEvidenceMs: evidence,
      assessmentEligible: eligible,
      lockedIntensityPercent: locked,
      lastMonotonicMs: t,
    }),
    effects,
  };
}

/** Enters riding anchored at a countdown's end and completes the seconds already due by t. */
export function enterRiding(
  s: EngineState,
  anchor: number,
  t: number,
  effects: EngineEffect[],
): Step {
  let next = withPatch(s, {
    phase: "riding",
    countdownEndsAtMs: null,
    pendingConfirmation: null,
    activeTimeAnchorMs: anchor,
    lastTrainerEvidenceMs: anchor,
  });
  if (next.controlGranted) {
    const x = currentTargetWatts(next);
    effects.push(intent("start-resume"), setTargetPower(x));
    if (x !== next.lastTargetWatts) {
      effects.push(targetChanged(x));
      next = withPatch(next, { lastTargetWatts: x });
    }
  }
  return advanceTime(next, t, effects);
}
