import type { RideContent } from "../content/rideContent";
import {
  applyEngineEvent,
  createInitialEngineState,
  startAfterPreflightCountdown,
} from "../engine/engine";
import type { EngineEffect, EngineEvent, EngineState } from "../engine/types";

export const GENERATION = 1;

export function initialState(
  content: RideContent,
  extra: { trainerless?: boolean; ftpWatts?: number } = {},
): EngineState {
  const created = createInitialEngineState({
    content,
    ftpWatts: extra.ftpWatts ?? 200,
    assessment: content.ftpAssessmentProtocol !== undefined,
    trainerless: extra.trainerless,
    startedAtWallMs: 1_767_000_000_000,
    snapshotSchemaVersion: 1,
  });
  if (!created.ok) throw new Error(JSON.stringify(created.issues));
  return created.value;
}

/** Applies an event that must be accepted. */
export function accept(
  state: EngineState,
  event: EngineEvent,
): { state: EngineState; effects: readonly EngineEffect[] } {
  const transition = applyEngineEvent(state, event);
  if (transition.rejection !== undefined) {
    throw new Error(`${event.kind} refused: ${transition.rejection.message}`);
  }
  return transition;
}

export function connected(state: EngineState, t = 0): EngineState {
  const c = accept(state, {
    kind: "trainerConnected",
    monotonicMs: t,
    generation: GENERATION,
  }).state;
  return accept(c, { kind: "trainerControlGranted", monotonicMs: t, generation: GENERATION }).state;
}

/** A ride in progress: connected, started at startMs without a countdown of its own. */
export function riding(
  content: RideContent,
  startMs = 10_000,
  extra: { trainerless?: boolean } = {},
): EngineState {
  const base = initialState(content, extra);
  const ready = extra.trainerless === true ? base : connected(base);
  const started = startAfterPreflightCountdown(ready, startMs);
  if (started.rejection !== undefined) throw new Error(started.rejection.message);
  return started.state;
}

export interface Log {
  readonly t: number;
  readonly effects: readonly EngineEffect[];
}

/**
 * Drives the engine like the controller: an advance every 250 ms and, while riding or in
 * ERG Off, a trainer sample received at each x500 ms.
 */
export function drive(
  start: EngineState,
  fromMs: number,
  toMs: number,
  options: { powerAt?: (t: number) => number; samples?: boolean } = {},
): { state: EngineState; log: Log[] } {
  let state = start;
  const log: Log[] = [];
  for (let t = fromMs; t <= toMs && state.phase !== "finalized"; t += 250) {
    const active = state.phase === "riding" || state.phase === "erg-off";
    if ((options.samples ?? true) && !state.trainerless && active && t % 1000 === 500) {
      state = accept(state, {
        kind: "trainerSample",
        monotonicMs: t,
        connectionGeneration: state.connectionGeneration,
        receiptMonotonicMs: t,
        powerWatts: options.powerAt?.(t) ?? 150,
        cadenceRpm: 90,
      }).state;
    }
    const step = accept(state, { kind: "advanceTo", monotonicMs: t });
    state = step.state;
    if (step.effects.length > 0) log.push({ t, effects: step.effects });
  }
  return { state, log };
}

export const effectsOf = (log: readonly Log[]): EngineEffect[] => log.flatMap((l) => l.effects);
