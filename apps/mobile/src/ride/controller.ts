import {
  applyEngineEvent,
  cancelPendingReentry,
  createInitialEngineState,
  currentTargetWatts,
  startAfterPreflightCountdown,
  workoutTickOf,
  type EngineEvent,
  type EngineState,
  type EngineTransition,
  type RideContent,
} from "@corvanta/domain";
import type { BleSession, BleSessionEvent } from "../ble/types";
import type { CockpitStore } from "../cockpit/store";
import type { RideFinalizer } from "../finalizer";
import type { RideJournal } from "../journal";
import type { TimerPort } from "../session/timers";
import { createTrainerCommands, type TrainerCommand, type TrainerCommandResult } from "./commands";
import { confirmationTargetWatts } from "./confirmation";
import { engineEventOf, parseRideIntent, type RideIntent } from "./intents";
import type { NotificationCopy } from "./notification";
import { createRideRecordingWriter, type RideRecordingWriter } from "./recordingWriter";
import { releaseTrainer, settleReleases, supportsSimulation } from "./releases";
import type { Clearance, ClearedTrainer, RideFailure, RidePersistence, TrainerLink } from "./types";

export const CLOCK_PERIOD_MS = 250;
export const INTENSITY_SPACING_MS = 300;
export const CLEARANCE_AGE_MS = 10_000;
export const ROAD_GRADE_MIN_PERCENT = -4;
export const ROAD_GRADE_MAX_PERCENT = 6;

/** What a ride controller needs of the Bluetooth session. */
export type RideBle = Pick<
  BleSession,
  "state" | "capabilities" | "subscribe" | "submitControl" | "disconnectTrainer"
>;

/** The background runtime as the controller sees it. */
export interface RideRuntime {
  rideActive(copy: NotificationCopy): Promise<void>;
  rideEnded(): Promise<void>;
}

/** The long-lived objects of the ride session that a controller works with. */
export interface RideSessionBundle {
  readonly ble: RideBle;
  readonly runtime: RideRuntime;
  getClearance(): Clearance | null;
  setClearance(clearance: Clearance | null): void;
  getTrainerLink(): TrainerLink | null;
}

export interface RideControllerDependencies {
  readonly session: RideSessionBundle;
  readonly journal: RideJournal;
  readonly finalizer: Pick<RideFinalizer, "finalizePendingRide">;
  readonly store: CockpitStore;
  readonly now: () => number;
  readonly wallNow: () => number;
  readonly timers: TimerPort;
  readonly notificationContent: (trainerless: boolean) => NotificationCopy;
}

/** The live ride: owns the engine state, its clock, the trainer commands and the recording. */
export interface RideController {
  start(content: RideContent): Promise<void>;
  dispatch(intent: unknown): Promise<void>;
  roadSupported(): boolean;
  enableRoad(contentHash: string, grades: readonly number[]): boolean;
  roadGrade(): number | null;
  engine(): EngineState | null;
  isActive(): boolean;
  stopFromNotification(): void;
  retryResults(): Promise<void>;
  settled(): Promise<void>;
  teardown(): Promise<void>;
}

interface RoadMode {
  readonly grades: readonly number[];
  readonly generation: number;
  grade: number | null;
  confirmed: number | null;
}

const isTerminal = (state: EngineState) =>
  state.phase === "finalized" || state.phase === "discarded";
const END_INTENTS: ReadonlySet<string> = new Set(["requestEnd", "endChoice", "discard"]);
const REQUEST_CONTROL_PHASES: ReadonlySet<string> = new Set([
  "preflight",
  "manual-pause",
  "reconnecting",
]);
const REACQUIRE_PHASES: ReadonlySet<string> = new Set(["reconnecting", "manual-pause", "ending"]);
const RESTARTING_STATUSES: ReadonlySet<string> = new Set([
  "control-permission-lost",
  "reset",
  "stopped-by-safety-key",
]);

/** The target a landing in riding put on the trainer (without trainer: its first second's target). */
function landingTargetWatts(transition: EngineTransition): number {
  for (const effect of transition.effects) {
    if (effect.kind === "trainerIntent" && effect.intent === "set-target-power")
      return effect.targetWatts;
  }
  if (transition.state.trainerless) {
    for (const effect of transition.effects)
      if (effect.kind === "journalSample") return effect.targetWatts;
  }
  return currentTargetWatts(transition.state);
}

/** A controller for one ride session; one ride at a time. */
export function createProductRideController(deps: RideControllerDependencies): RideController {
  const { session, journal, finalizer, store, timers } = deps;
  const ble = session.ble;

  let engine: EngineState | null = null;
  let failure: RideFailure | null = null;
  let recordingActive = false;
  let recordingId: string | null = null;
  let starting: Promise<void> | null = null;
  let startCancelled = false;
  let tearingDown = false;
  let tornDown = false;
  let teardownPromise: Promise<void> | null = null;
  let finalization: Promise<void> | null = null;
  let stopping: Promise<void> | null = null;
  let lastIntensityMs: number | null = null;
  let expectedTarget: number | null = null;
  let reacquiredGeneration: number | null = null;
  let releaseOwed = false;
  let releaseTriedGeneration: number | null = null;
  const controlRequests = new Map<number, Promise<boolean>>();
  const dispatching = new Set<string>();
  let clockPair = { monotonicMs: 0, wallMs: 0 };
  let road: RoadMode | null = null;
  let clockHandle: unknown = null;
  let busyCount = 0;
  const pending = new Set<Promise<unknown>>();
  const endStops = new WeakSet<TrainerCommand>();

  const writerFailed = (): void => rideFailure("recording");
  let writer: RideRecordingWriter = createRideRecordingWriter(journal, writerFailed);
  const commands = createTrainerCommands(ble, permitted, onCommandSettled);
  const unsubscribe = ble.subscribe(onBleEvent);

  const time = () => Math.max(deps.now(), engine?.lastMonotonicMs ?? 0);
  const wallOf = (monotonicMs: number) =>
    Math.round(clockPair.wallMs + monotonicMs - clockPair.monotonicMs);

  function track<T>(work: Promise<T>): Promise<T> {
    const settledWork = work.then(
      () => undefined,
      () => undefined,
    );
    pending.add(settledWork);
    void settledWork.then(() => pending.delete(settledWork));
    return work;
  }

  function busyWhile<T>(work: () => Promise<T>): Promise<T> {
    busyCount += 1;
    if (busyCount === 1) store.setRideStatus({ busy: true });
    return work().finally(() => {
      busyCount -= 1;
      if (busyCount === 0) store.setRideStatus({ busy: false });
    });
  }

  function showFailure(kind: RideFailure | null): void {
    failure = writer.failed() ? "recording" : kind;
    store.setRideStatus({ failure });
  }

  function setPersistence(persistence: RidePersistence, rideId?: string): void {
    store.setRideStatus(rideId === undefined ? { persistence } : { persistence, rideId });
  }

  function linkHolds(generation: number): boolean {
    const state = ble.state();
    return (
      state.adapter === "powered-on" &&
      state.trainer === "ready" &&
      session.getTrainerLink()?.connectionGeneration === generation
    );
  }

  const clearedTrainerHolds = (trainer: ClearedTrainer | null) =>
    trainer === null || linkHolds(trainer.connectionGeneration);

  function reacquirePossible(): boolean {
    return (
      !tearingDown &&
      !tornDown &&
      engine !== null &&
      !isTerminal(engine) &&
      REACQUIRE_PHASES.has(engine.phase) &&
      engine.trainerConnected &&
      engine.countdownEndsAtMs === null
    );
  }

  function permitted(command: TrainerCommand, generation: number): boolean {
    if (tornDown || engine === null) return false;
    if (!linkHolds(engine.connectionGeneration) || generation !== engine.connectionGeneration)
      return false;
    if (!engine.trainerConnected) return false;
    const inPlay = !tearingDown && !startCancelled && !isTerminal(engine) && failure !== "recording";
    switch (command.intent) {
      case "pause":
        return command.reacquire === true ? reacquirePossible() : true;
      case "stop":
        return true;
      case "request-control":
        return reacquirePossible() || (inPlay && REQUEST_CONTROL_PHASES.has(engine.phase));
      case "start-resume":
      case "set-target-power":
        return inPlay && engine.phase === "riding" && engine.controlGranted;
    }
  }

  function onCommandSettled(
    command: TrainerCommand,
    result: TrainerCommandResult,
    generation: number,
  ): void {
    if (!endStops.has(command) || !releaseOwed) return;
    if (result === "acknowledged") releaseOwed = false;
    else if (result === "held" || result === "cancelled") releaseAfterRide(generation);
  }

  function releaseAfterRide(generation: number): void {
    if (!releaseOwed || ble.state().trainer !== "ready" || releaseTriedGeneration === generation)
      return;
    releaseTriedGeneration = generation;
    void track(
      releaseTrainer(ble).then((released) => {
        if (released) releaseOwed = false;
      }),
    );
  }

  function sendCommand(command: TrainerCommand, generation: number): void {
    void track(
      commands.send(command, generation).then((result) => {
        if (result === "failed") rideFailure("trainer");
      }),
    );
  }

  /** Routes one engine answer; false when it was refused or turned back by the re-entry guard. */
  function take(transition: EngineTransition, force: boolean): boolean {
    if (transition.rejection !== undefined || engine === null) return false;
    const previous = engine;
    const next = transition.state;
    if (expectedTarget !== null && previous.phase !== "riding" && next.phase === "riding") {
      const expected = expectedTarget;
      expectedTarget = null;
      if (landingTargetWatts(transition) !== expected) {
        take(cancelPendingReentry(previous, next.lastMonotonicMs), true);
        rideFailure("target-changed");
        return false;
      }
    }
    const terminal = isTerminal(next);
    if (terminal && !isTerminal(previous)) {
      releaseOwed = !previous.trainerless;
      releaseTriedGeneration = null;
    }
    const pauses = transition.effects.some(
      (e) => e.kind === "trainerIntent" && (e.intent === "pause" || e.intent === "stop"),
    );
    if (pauses || terminal) {
      commands.invalidate();
      expectedTarget = null;
    }
    engine = next;
    if (recordingActive) writer.record(transition, wallOf(next.lastMonotonicMs), force, previous);
    store.batch(() => {
      store.apply(transition);
      store.setNow(next.lastMonotonicMs);
      if (terminal && finalization === null) setPersistence("saving");
    });
    updateRoad(previous);
    for (const effect of transition.effects) {
      if (effect.kind !== "trainerIntent") continue;
      const command: TrainerCommand = { ...effect };
      if (terminal && effect.intent === "stop") endStops.add(command);
      sendCommand(command, next.connectionGeneration);
    }
    if (terminal && finalization === null) {
      finalization = track(busyWhile(finalize));
    }
    return true;
  }

  const event = (e: EngineEvent, force: boolean): boolean =>
    engine !== null && take(applyEngineEvent(engine, e), force);

  function advance(): void {
    if (engine === null || engine.phase === "preflight" || engine.phase === "ending") return;
    event({ kind: "advanceTo", monotonicMs: time() }, false);
  }

  function stopClock(): void {
    if (clockHandle !== null) timers.clearTimeout(clockHandle);
    clockHandle = null;
  }

  function armClock(): void {
    stopClock();
    clockHandle = timers.setTimeout(onClock, CLOCK_PERIOD_MS);
  }

  function onClock(): void {
    clockHandle = null;
    if (tornDown || tearingDown || engine === null || isTerminal(engine)) return;
    advance();
    if (engine !== null && !isTerminal(engine)) armClock();
  }

  function rideFailure(kind: RideFailure): void {
    showFailure(kind);
    commands.invalidate();
    expectedTarget = null;
    if (engine !== null && !isTerminal(engine)) {
      const at = time();
      if (engine.controlGranted) {
        event(
          { kind: "trainerControlLost", monotonicMs: at, generation: engine.connectionGeneration },
          true,
        );
      } else if (engine.trainerless) {
        if (engine.phase === "manual-pause") take(cancelPendingReentry(engine, at), true);
        else event({ kind: "manualPause", monotonicMs: at }, true);
      }
    }
    void track(stopTrainer());
  }

  function stopTrainer(): Promise<void> {
    if (stopping !== null) return stopping;
    const run = (async () => {
      try {
        if (engine === null || !engine.trainerConnected) return;
        const generation = engine.connectionGeneration;
        const result = await commands.send({ kind: "trainerIntent", intent: "stop" }, generation);
        if (result === "failed" && engine?.connectionGeneration === generation) {
          if (failure === null) showFailure("trainer");
          await ble.disconnectTrainer();
        }
      } catch {
        showFailure("trainer");
      }
    })();
    const guarded: Promise<void> = run.finally(() => {
      if (stopping === guarded) stopping = null;
    });
    stopping = guarded;
    return guarded;
  }

  function requestControl(): Promise<boolean> {
    if (engine === null) return Promise.resolve(false);
    if (engine.controlGranted) return Promise.resolve(true);
    const generation = engine.connectionGeneration;
    const inFlight = controlRequests.get(generation);
    if (inFlight !== undefined) return inFlight;
    const request = busyWhile(async () => {
      const result = await commands.send(
        { kind: "trainerIntent", intent: "request-control" },
        generation,
      );
      if (result !== "acknowledged") {
        if (result === "failed") rideFailure("trainer");
        return false;
      }
      event({ kind: "trainerControlGranted", monotonicMs: time(), generation }, true);
      return (
        engine !== null && engine.controlGranted && engine.connectionGeneration === generation
      );
    }).finally(() => {
      if (controlRequests.get(generation) === request) controlRequests.delete(generation);
    });
    controlRequests.set(generation, request);
    return track(request);
  }

  async function reacquire(generation: number): Promise<void> {
    const granted = await requestControl();
    if (!granted || !reacquirePossible() || engine?.connectionGeneration !== generation) return;
    const result = await commands.send(
      { kind: "trainerIntent", intent: "pause", reacquire: true },
      generation,
    );
    if (result === "failed") rideFailure("trainer");
  }

  function cancelStart(): void {
    startCancelled = true;
    commands.invalidate();
  }

  function clearanceFits(clearance: Clearance | null, content: RideContent): clearance is Clearance {
    if (clearance === null) return false;
    const age = deps.wallNow() - clearance.clearedAtWallMs;
    return (
      clearedTrainerHolds(clearance.trainer) &&
      clearance.workoutVersionId === content.workoutVersionId &&
      clearance.contentHash === content.contentHash &&
      age >= 0 &&
      age <= CLEARANCE_AGE_MS
    );
  }

  async function runStart(content: RideContent): Promise<void> {
    try {
      if (finalization !== null) await finalization;
      if (tearingDown || startCancelled) return;
      const clearance = session.getClearance();
      if (!clearanceFits(clearance, content)) {
        showFailure("preflight");
        return;
      }
      failure = null;
      finalization = null;
      reacquiredGeneration = null;
      lastIntensityMs = null;
      writer = createRideRecordingWriter(journal, writerFailed);
      recordingActive = false;
      recordingId = null;
      expectedTarget = null;
      engine = null;
      road = null;
      store.reset();
      store.setRideStatus({ busy: true });
      session.setClearance(null);
      clockPair = { monotonicMs: deps.now(), wallMs: deps.wallNow() };
      const trainer = clearance.trainer;
      const created = createInitialEngineState({
        content,
        ftpWatts: clearance.ftpWatts,
        assessment: clearance.assessment,
        trainerless: trainer === null,
        startedAtWallMs: clockPair.wallMs,
        snapshotSchemaVersion: 1,
      });
      if (!created.ok || currentTargetWatts(created.value) !== clearance.firstTargetWatts) {
        showFailure("preflight");
        return;
      }
      engine = created.value;
      store.setEngine(engine);
      const started = await journal.start({
        workoutVersionId: clearance.workoutVersionId,
        ftpRecordId: clearance.ftpRecordId,
        contentHash: clearance.contentHash,
        ftpWatts: clearance.ftpWatts,
        assessment: clearance.assessment,
        startedAtWallMs: clockPair.wallMs,
        deviceCapabilities: {
          powerRange:
            trainer?.capabilities.powerRange === undefined
              ? null
              : { ...trainer.capabilities.powerRange },
        },
        initialState: engine,
      });
      if (!started.ok) {
        rideFailure("recording");
        return;
      }
      recordingActive = true;
      recordingId = started.value;
      if (!clearedTrainerHolds(trainer) || startCancelled) {
        if (failure === null) showFailure("trainer");
        return;
      }
      if (trainer !== null)
        event(
          { kind: "trainerConnected", monotonicMs: time(), generation: trainer.connectionGeneration },
          true,
        );
      if (ble.state().heartRate === "ready") event({ kind: "hrConnected", monotonicMs: time() }, true);
      try {
        await session.runtime.rideActive(deps.notificationContent(trainer === null));
      } catch {
        showFailure("runtime");
      }
      if (trainer !== null) {
        await settleReleases(ble);
        if (!clearedTrainerHolds(trainer) || !(await requestControl())) return;
      }
      if (tearingDown || startCancelled || engine === null) return;
      take(startAfterPreflightCountdown(engine, time()), true);
      if (engine.phase !== "preflight" && !isTerminal(engine)) armClock();
      await commands.drain();
      await writer.flush();
    } catch {
      rideFailure("runtime");
    } finally {
      if (engine !== null && engine.phase === "preflight") await abandonStart();
    }
  }

  async function abandonStart(): Promise<void> {
    commands.invalidate();
    await stopTrainer();
    await writer.flush();
    if (recordingActive && !writer.failed()) {
      const discarded = await journal.discard();
      if (!discarded.ok) failure = "recording";
    }
    recordingActive = false;
    const kept = failure ?? "preflight";
    engine = null;
    store.reset();
    failure = kept;
    store.setRideStatus({ failure: kept, busy: busyCount > 0 });
    try {
      await session.runtime.rideEnded();
    } catch {
      failure = "runtime";
      store.setRideStatus({ failure });
    }
  }

  async function results(): Promise<void> {
    if (recordingId === null) {
      setPersistence("discarded");
      return;
    }
    const outcome = await finalizer.finalizePendingRide(recordingId);
    if (outcome.kind === "finalized") setPersistence("finalized", outcome.rideId);
    else if (outcome.kind === "none") setPersistence("discarded");
    else setPersistence("sealed");
  }

  async function closeRecording(state: EngineState): Promise<boolean> {
    if (state.phase === "discarded") {
      if (recordingActive) {
        const discarded = await journal.discard();
        if (!discarded.ok) return false;
      }
      recordingActive = false;
      setPersistence("discarded");
      return true;
    }
    if (state.outcome === null) return false;
    if (recordingActive) {
      const sealed = await journal.seal(state.outcome, state, wallOf(state.lastMonotonicMs));
      if (!sealed.ok) return false;
    }
    recordingActive = false;
    await results();
    return true;
  }

  async function finalize(): Promise<void> {
    stopClock();
    setPersistence("saving");
    await writer.flush();
    await commands.drain();
    if (stopping !== null) await stopping;
    const state = engine;
    let closed = false;
    try {
      closed = state !== null && (await closeRecording(state));
    } catch {
      closed = false;
    }
    if (!closed) {
      showFailure("recording");
      setPersistence("failed");
    }
    try {
      await session.runtime.rideEnded();
    } catch {
      showFailure("runtime");
    }
  }

  function updateRoad(previous: EngineState): void {
    if (road === null || engine === null) return;
    const current = engine;
    const mode = road;
    const requestedErgOn =
      previous.phase === "erg-off" &&
      previous.pendingConfirmation !== "erg-on" &&
      current.pendingConfirmation === "erg-on";
    if (!roadEligible() || mode.generation !== current.connectionGeneration) {
      road = null;
      if (requestedErgOn && mode.generation === current.connectionGeneration) {
        const generation = mode.generation;
        void track(
          commands
            .road(0, false, () => engine?.phase === "erg-off" && engine.connectionGeneration === generation)
            .then((result) => {
              if (result === "failed") rideFailure("trainer");
            }),
        );
      }
      return;
    }
    const grade = gradeAt(current, mode.grades);
    if (grade === mode.grade) return;
    const first = mode.grade === null;
    mode.grade = grade;
    void track(
      commands
        .road(grade, first, () => road === mode && roadEligible())
        .then((result) => {
          if (result === "acknowledged" && road === mode) mode.confirmed = grade;
          else if (result === "failed") {
            if (road === mode) road = null;
            rideFailure("trainer");
          }
        }),
    );
  }

  function gradeAt(state: EngineState, grades: readonly number[]): number {
    const tick = workoutTickOf(state);
    const segments = state.content.segments;
    let index = segments.length - 1;
    for (let i = 0; i < segments.length; i += 1) {
      const s = segments[i]!;
      if (tick < s.startTick + s.durationSeconds) {
        index = i;
        break;
      }
    }
    return grades[Math.max(0, index)] ?? 0;
  }

  function roadEligible(): boolean {
    if (tearingDown || tornDown || failure !== null || engine === null) return false;
    const e = engine;
    return (
      !e.trainerless &&
      e.phase === "erg-off" &&
      e.pendingConfirmation === null &&
      e.countdownEndsAtMs === null &&
      !e.assessment &&
      e.controlGranted &&
      e.trainerConnected &&
      linkHolds(e.connectionGeneration)
    );
  }

  function onBleEvent(bleEvent: BleSessionEvent): void {
    if (
      bleEvent.type === "connection" &&
      bleEvent.role === "trainer" &&
      bleEvent.status === "connected" &&
      engine !== null &&
      isTerminal(engine)
    )
      releaseAfterRide(bleEvent.connectionGeneration);
    if (engine === null || tornDown || tearingDown || isTerminal(engine)) return;
    const e = engine;
    const generation = e.connectionGeneration;
    switch (bleEvent.type) {
      case "connection":
        if (bleEvent.role === "heart-rate") {
          event(
            { kind: bleEvent.status === "connected" ? "hrConnected" : "hrLost", monotonicMs: time() },
            true,
          );
          return;
        }
        if (e.trainerless) return;
        if (bleEvent.status === "connected") {
          const linked = bleEvent.connectionGeneration;
          if (linked < generation || (linked === generation && e.trainerConnected)) return;
          commands.invalidate();
          expectedTarget = null;
          event({ kind: "trainerConnected", monotonicMs: time(), generation: linked }, true);
          if (reacquirePossible() && reacquiredGeneration !== linked) {
            reacquiredGeneration = linked;
            void track(reacquire(linked));
          }
        } else if (
          (bleEvent.status === "disconnected" || bleEvent.status === "reconnect-exhausted") &&
          bleEvent.connectionGeneration === generation
        ) {
          commands.invalidate();
          expectedTarget = null;
          event({ kind: "trainerLost", monotonicMs: time(), generation }, true);
        }
        return;
      case "trainer-status":
        if (e.trainerless || bleEvent.connectionGeneration !== generation) return;
        if (!RESTARTING_STATUSES.has(bleEvent.value.kind)) return;
        if (!e.controlGranted && (failure !== null || startCancelled)) return;
        if (starting !== null && e.phase === "preflight") cancelStart();
        rideFailure("trainer");
        return;
      case "trainer-telemetry": {
        if (e.trainerless || bleEvent.connectionGeneration !== generation) return;
        advance();
        const { powerWatts, cadenceRpm } = bleEvent.value;
        const power = powerWatts !== undefined && powerWatts >= 0 ? { powerWatts } : {};
        const cadence = cadenceRpm === undefined ? {} : { cadenceRpm };
        const receiptMonotonicMs = bleEvent.receiptMonotonicMs;
        event(
          {
            kind: "trainerSample",
            monotonicMs: time(),
            receiptMonotonicMs,
            connectionGeneration: generation,
            ...power,
            ...cadence,
          },
          false,
        );
        store.ingestTelemetry({
          kind: "trainer",
          connectionGeneration: generation,
          receiptMonotonicMs,
          ...power,
          ...cadence,
        });
        return;
      }
      case "heart-rate-telemetry": {
        const { heartRateBpm } = bleEvent.value;
        const receiptMonotonicMs = bleEvent.receiptMonotonicMs;
        event({ kind: "hrSample", monotonicMs: time(), receiptMonotonicMs, heartRateBpm }, false);
        store.ingestTelemetry({ kind: "heart-rate", heartRateBpm, receiptMonotonicMs });
        return;
      }
      case "state": {
        const { adapter, trainer } = bleEvent.state;
        if ((adapter !== "powered-on" || trainer !== "ready") && e.trainerConnected && !e.trainerless) {
          commands.invalidate();
          expectedTarget = null;
          event({ kind: "trainerLost", monotonicMs: time(), generation }, true);
        }
        return;
      }
      default:
        return;
    }
  }

  async function runDispatch(intent: RideIntent): Promise<void> {
    advance();
    if (engine === null || isTerminal(engine)) return;
    if (intent.kind === "seekTo" && store.getSnapshot().seekPreview?.tick !== intent.tick) return;
    if (intent.kind === "requestResume" && engine.trainerConnected && !engine.controlGranted) {
      if (!(await requestControl())) return;
      if (engine === null || isTerminal(engine)) return;
    }
    if (intent.kind === "confirmResume" || intent.kind === "confirmErgOn") {
      if (intent.expectedTargetWatts !== confirmationTargetWatts(engine)) {
        showFailure("target-changed");
        return;
      }
      expectedTarget = intent.expectedTargetWatts;
    }
    showFailure(null);
    const engineEvent = engineEventOf(intent, time());
    const answer = engineEvent === null ? null : applyEngineEvent(engine, engineEvent);
    if (answer === null || answer.rejection !== undefined) {
      expectedTarget = null;
      return;
    }
    take(answer, true);
    await commands.drain();
    await writer.flush();
  }

  async function settled(): Promise<void> {
    for (;;) {
      const before = pending.size;
      await Promise.all([...pending]);
      await commands.drain();
      await writer.flush();
      if (pending.size === 0 && before === 0) return;
    }
  }

  return {
    start(content) {
      if (starting !== null) return starting;
      if (tornDown || tearingDown) return Promise.resolve();
      if (engine !== null && (!isTerminal(engine) || session.getClearance() === null))
        return Promise.resolve();
      startCancelled = false;
      const run = busyWhile(() => runStart(content)).finally(() => {
        if (starting === run) starting = null;
      });
      starting = run;
      return track(run);
    },
    dispatch(raw) {
      const intent = parseRideIntent(raw);
      if (intent === null || intent.kind === "start") return Promise.resolve();
      if (engine === null || tornDown || tearingDown || isTerminal(engine)) return Promise.resolve();
      if (starting !== null && engine.phase === "preflight") {
        if (intent.kind === "requestEnd" || intent.kind === "discard") cancelStart();
        return Promise.resolve();
      }
      if (failure === "recording" && !END_INTENTS.has(intent.kind)) return Promise.resolve();
      if (intent.kind === "previewSeek") {
        store.previewSeek(intent.tick);
        return Promise.resolve();
      }
      if (dispatching.has(intent.kind)) return Promise.resolve();
      if (intent.kind === "adjustIntensity") {
        const at = time();
        if (lastIntensityMs !== null && at - lastIntensityMs < INTENSITY_SPACING_MS)
          return Promise.resolve();
        lastIntensityMs = at;
      }
      dispatching.add(intent.kind);
      return track(
        runDispatch(intent).finally(() => {
          dispatching.delete(intent.kind);
        }),
      );
    },
    roadSupported: () => supportsSimulation(ble.capabilities()),
    enableRoad(contentHash, grades) {
      if (road !== null || engine === null || !roadEligible()) return false;
      if (!supportsSimulation(ble.capabilities()) || contentHash !== engine.content.contentHash)
        return false;
      if (!Array.isArray(grades) || grades.length !== engine.content.segments.length) return false;
      const valid = grades.every(
        (g) =>
          typeof g === "number" &&
          Number.isFinite(g) &&
          g >= ROAD_GRADE_MIN_PERCENT &&
          g <= ROAD_GRADE_MAX_PERCENT,
      );
      if (!valid) return false;
      road = {
        grades: Object.freeze([...grades]),
        generation: engine.connectionGeneration,
        grade: null,
        confirmed: null,
      };
      updateRoad(engine);
      return true;
    },
    roadGrade: () => road?.confirmed ?? null,
    engine: () => engine,
    isActive() {
      if (starting !== null) return true;
      if (engine === null) return false;
      return !isTerminal(engine) || store.getSnapshot().rideStatus.persistence === "saving";
    },
    stopFromNotification() {
      if (engine === null || (starting !== null && engine.phase === "preflight")) {
        if (starting !== null) cancelStart();
        return;
      }
      if (tornDown || tearingDown || isTerminal(engine)) return;
      commands.invalidate();
      advance();
      event({ kind: "requestEnd", monotonicMs: time() }, true);
      if (engine.phase === "ending") {
        const choice = engine.activeWorkoutSeconds > 0 ? "save-ended-early" : "discard";
        event({ kind: "endChoice", choice, monotonicMs: time() }, true);
      }
    },
    retryResults() {
      if (store.getSnapshot().rideStatus.persistence !== "sealed") return Promise.resolve();
      return track(
        busyWhile(async () => {
          setPersistence("saving");
          try {
            await results();
          } catch {
            setPersistence("sealed");
          }
        }),
      );
    },
    settled,
    teardown() {
      teardownPromise ??= (async () => {
        tearingDown = true;
        startCancelled = true;
        stopClock();
        commands.invalidate();
        if (starting !== null) await starting.catch(() => undefined);
        if (engine !== null && !isTerminal(engine)) {
          const at = time();
          if (engine.phase !== "preflight" && engine.phase !== "ending")
            event({ kind: "advanceTo", monotonicMs: at }, false);
          event({ kind: "manualPause", monotonicMs: time() }, true);
          await stopTrainer();
        }
        await settled();
        tornDown = true;
        unsubscribe();
      })();
      return teardownPromise;
    },
  };
}
