import {
  applyEngineEvent,
  computeFtpSuggestion,
  createInitialEngineState,
  createRideMetricsAccumulator,
  currentTargetWatts,
  err,
  issue,
  ok,
  recordingStatusOf,
  sha256Bytes,
  workoutTickOf,
  ENGINE_SNAPSHOT_SCHEMA_VERSION,
  type ContentSegment,
  type EngineEffect,
  type EngineEvent,
  type EnginePhase,
  type EngineState,
  type Result,
  type RideMetricsSnapshot,
  type RideRecordingStatus,
  type SuggestFtpEffect,
} from "@corvanta/domain";
import { createFitWriter, type FitEncoding, type FitResult, type FitWriter } from "@corvanta/fit";
import { createMulberry32, type SeededGenerator } from "./mulberry32";
import {
  parseScenario,
  type ComplianceProfile,
  type Scenario,
  type ScenarioIncident,
} from "./scenario";

export const SCENARIO_START_WALL_MS = Date.parse("2025-01-02T03:04:05Z");

export interface LoggedEffect {
  readonly effect: EngineEffect | SuggestFtpEffect;
  readonly monotonicMs: number;
  readonly elapsedSecond: number;
  readonly phaseBefore: EnginePhase;
  readonly phaseAfter: EnginePhase;
}

export type ScenarioFitStatus = "open" | "finalized" | "discarded";

export interface ScenarioRun {
  readonly scenarioName: string;
  readonly seed: number;
  readonly effectLog: readonly LoggedEffect[];
  readonly finalPhase: EnginePhase;
  readonly metrics: RideMetricsSnapshot;
  readonly recordingStatus: RideRecordingStatus;
  readonly fitStatus: ScenarioFitStatus;
  readonly discardFinalizationRefused: boolean;
  readonly fit?: FitEncoding;
}

class RunFailure extends Error {}

const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));

function segmentAt(segments: readonly ContentSegment[], tick: number): number {
  const index = segments.findIndex((s) => tick < s.startTick + s.durationSeconds);
  return index === -1 ? segments.length - 1 : index;
}

function heartRateAt(profile: ComplianceProfile, offset: number, duration: number): number | null {
  const hr = profile.heartRate;
  if (hr === undefined) return null;
  const dropped = hr.dropoutWindows.some(
    (w) => offset >= w.startOffsetSeconds && offset < w.startOffsetSeconds + w.durationSeconds,
  );
  if (dropped) return null;
  return clamp(
    Math.round(hr.startBpm + ((hr.endBpm - hr.startBpm) * offset) / Math.max(1, duration - 1)),
    1,
    254,
  );
}

function expectWriter(result: FitResult<unknown>, what: string): void {
  if (!result.ok) throw new RunFailure(`FIT writer refused ${what}: ${result.issues[0]!.message}`);
}

class Simulation {
  state: EngineState;
  t = 0;
  generation = 1;
  /** Events take the second of the last sample (0 before any), as the finalizer places them. */
  lastSampleSecond = 0;
  readonly log: LoggedEffect[] = [];
  readonly metrics = createRideMetricsAccumulator();

  constructor(
    readonly scenario: Scenario,
    readonly writer: FitWriter,
    readonly random: SeededGenerator,
    initial: EngineState,
  ) {
    this.state = initial;
  }

  get second(): number {
    return Math.floor(this.t / 1000);
  }

  apply(event: EngineEvent): void {
    const before = this.state.phase;
    const transition = applyEngineEvent(this.state, event);
    if (transition.rejection !== undefined) {
      throw new RunFailure(`engine rejected ${event.kind}: ${transition.rejection.message}`);
    }
    this.state = transition.state;
    for (const effect of transition.effects) {
      this.log.push(
        Object.freeze({
          effect,
          monotonicMs: this.t,
          elapsedSecond: this.second,
          phaseBefore: before,
          phaseAfter: this.state.phase,
        }),
      );
      switch (effect.kind) {
        case "journalSample":
          expectWriter(this.writer.appendSample(effect, this.second), "a sample");
          this.lastSampleSecond = this.second;
          break;
        case "journalEvent":
          expectWriter(
            this.writer.appendEvent(effect, this.lastSampleSecond),
            `event ${effect.event}`,
          );
          break;
        case "metricsSample":
          this.metrics.addActiveSecond(effect);
          break;
        case "trainerIntent":
          break;
        default:
          throw new RunFailure(`unknown effect ${(effect as { kind: string }).kind}`);
      }
    }
  }

  advance(seconds: number): void {
    this.t += seconds * 1000;
    this.apply({ kind: "advanceTo", monotonicMs: this.t });
  }

  resume(): void {
    this.apply({ kind: "requestResume", monotonicMs: this.t });
    this.apply({ kind: "confirmResume", monotonicMs: this.t });
    this.advance(3);
  }

  fire(incident: ScenarioIncident): void {
    const t = this.t;
    switch (incident.kind) {
      case "pause-resume":
        this.apply({ kind: "manualPause", monotonicMs: t });
        this.advance(incident.resumeAfterSeconds);
        this.resume();
        break;
      case "control-lost":
        this.apply({ kind: "trainerControlLost", monotonicMs: t, generation: this.generation });
        if (incident.reconnectAfterSeconds !== undefined) {
          this.advance(incident.reconnectAfterSeconds);
          this.generation += 1;
          this.apply({
            kind: "trainerConnected",
            monotonicMs: this.t,
            generation: this.generation,
          });
          this.apply({
            kind: "trainerControlGranted",
            monotonicMs: this.t,
            generation: this.generation,
          });
          this.resume();
        }
        break;
      case "intensity-nudge":
        this.apply({
          kind: "adjustIntensity",
          monotonicMs: t,
          deltaPercent: incident.deltaPercent,
        });
        break;
      case "end-early":
        this.apply({ kind: "requestEnd", monotonicMs: t });
        this.apply({ kind: "endChoice", monotonicMs: t, choice: incident.choice });
        if (incident.choice === "continue") this.resume();
        break;
      case "discard":
        this.apply({ kind: "requestEnd", monotonicMs: t });
        this.apply({ kind: "endChoice", monotonicMs: t, choice: "discard" });
        break;
    }
  }

  sendSamples(): void {
    const segments = this.scenario.workout.segments;
    const tick = workoutTickOf(this.state);
    const index = segmentAt(segments, tick);
    const segment = segments[index]!;
    const profile = this.scenario.complianceBySegment[index]!;
    const offset = tick - segment.startTick;
    const jitter = profile.jitterWatts;
    const receipt = this.t + 500;
    const power = clamp(
      currentTargetWatts(this.state) + this.random.nextInteger(-jitter, jitter),
      0,
      65534,
    );
    const cadence = clamp(
      Math.round(profile.cadenceBaseRpm + profile.cadenceDriftRpmPerSecond * offset),
      0,
      254,
    );
    this.apply({
      kind: "trainerSample",
      monotonicMs: receipt,
      receiptMonotonicMs: receipt,
      connectionGeneration: this.generation,
      powerWatts: power,
      cadenceRpm: cadence,
    });
    const bpm = heartRateAt(profile, offset, segment.durationSeconds);
    if (bpm !== null)
      this.apply({
        kind: "hrSample",
        monotonicMs: receipt,
        receiptMonotonicMs: receipt,
        heartRateBpm: bpm,
      });
  }
}

function failed(message: string): Result<never> {
  return err([issue("$", "format", message)]);
}

export function runScenario(value: unknown, seed: unknown): Result<ScenarioRun> {
  const parsed = parseScenario(value);
  if (!parsed.ok) return parsed;
  if (typeof seed !== "number" || !Number.isInteger(seed) || seed < 0 || seed > 4294967295) {
    return err([issue("$.seed", "range", "expected an unsigned 32-bit integer seed")]);
  }
  const scenario = parsed.value;
  const initial = createInitialEngineState({
    content: scenario.workout,
    ftpWatts: scenario.riderFtpWatts,
    assessment: scenario.workout.ftpAssessmentProtocol !== undefined,
    startedAtWallMs: SCENARIO_START_WALL_MS,
    snapshotSchemaVersion: ENGINE_SNAPSHOT_SCHEMA_VERSION,
  });
  if (!initial.ok) return initial;
  const writer = createFitWriter({
    startedAtWallMs: SCENARIO_START_WALL_MS,
    ftpWatts: scenario.riderFtpWatts,
    sha256: sha256Bytes,
  });
  if (!writer.ok) return failed(`FIT writer refused its start: ${writer.issues[0]!.message}`);
  const sim = new Simulation(scenario, writer.value, createMulberry32(seed), initial.value);
  try {
    return ok(drive(sim, scenario, seed));
  } catch (error) {
    return failed(error instanceof RunFailure ? error.message : "scenario run failed unexpectedly");
  }
}

function drive(sim: Simulation, scenario: Scenario, seed: number): ScenarioRun {
  sim.apply({ kind: "trainerConnected", monotonicMs: 0, generation: sim.generation });
  sim.apply({ kind: "trainerControlGranted", monotonicMs: 0, generation: sim.generation });
  if (scenario.complianceBySegment.some((profile) => profile.heartRate !== undefined)) {
    sim.apply({ kind: "hrConnected", monotonicMs: 0 });
  }
  sim.apply({ kind: "start", monotonicMs: 0 });
  sim.advance(3);
  const pending = new Set(scenario.incidents);
  const done = (): boolean => sim.state.phase === "finalized" || sim.state.phase === "discarded";
  while (!done()) {
    for (const incident of [...pending]) {
      if (incident.atWorkoutSecond !== sim.state.activeWorkoutSeconds || done()) continue;
      pending.delete(incident);
      sim.fire(incident);
    }
    if (sim.state.phase !== "riding" && sim.state.phase !== "erg-off") break;
    sim.sendSamples();
    sim.advance(1);
  }
  if (pending.size > 0) throw new RunFailure(`incident ${[...pending][0]!.kind} never fired`);
  const metrics = sim.metrics.snapshot();
  const suggestion = computeFtpSuggestion(sim.state, metrics);
  if (suggestion !== null) {
    const phase = sim.state.phase;
    sim.log.push(
      Object.freeze({
        effect: suggestion,
        monotonicMs: sim.t,
        elapsedSecond: sim.second,
        phaseBefore: phase,
        phaseAfter: phase,
      }),
    );
  }
  let fitStatus: ScenarioFitStatus = "open";
  let discardFinalizationRefused = false;
  let fit: FitEncoding | undefined;
  if (sim.state.phase === "finalized") {
    const encoded = sim.writer.finalize(sim.state.outcome);
    if (!encoded.ok)
      throw new RunFailure(`FIT writer refused to finalize: ${encoded.issues[0]!.message}`);
    fit = encoded.value;
    fitStatus = "finalized";
  } else if (sim.state.phase === "discarded") {
    discardFinalizationRefused = !sim.writer.finalize("completed").ok;
    if (!discardFinalizationRefused) throw new RunFailure("FIT writer finalized a discarded ride");
    fitStatus = "discarded";
  }
  return Object.freeze({
    scenarioName: scenario.name,
    seed,
    effectLog: Object.freeze(sim.log),
    finalPhase: sim.state.phase,
    metrics,
    recordingStatus: recordingStatusOf(sim.state),
    fitStatus,
    discardFinalizationRefused,
    ...(fit ? { fit } : {}),
  });
}
