import {
  BATTERY_LEVEL_UUID,
  BATTERY_SERVICE_UUID,
  decodeBatteryLevel,
  decodeFitnessMachineFeature,
  decodeFitnessMachineStatus,
  decodeHeartRateMeasurement,
  decodeIndoorBikeData,
  decodeSupportedPowerRange,
  encodeFlatRoadSimulation,
  encodeStop,
  FITNESS_MACHINE_CONTROL_POINT_UUID,
  FITNESS_MACHINE_FEATURE_UUID,
  FITNESS_MACHINE_SERVICE_UUID,
  FITNESS_MACHINE_STATUS_UUID,
  HEART_RATE_MEASUREMENT_UUID,
  HEART_RATE_SERVICE_UUID,
  INDOOR_BIKE_DATA_UUID,
  SET_INDOOR_BIKE_SIMULATION_OPCODE,
  STOP_PAUSE_OPCODE,
  SUPPORTED_POWER_RANGE_UUID,
  type ControlOutcome,
  type FitnessMachineFeature,
  type SupportedPowerRange,
} from "@corvanta/ftms";
import { createControlQueue } from "./controlQueue";
import type {
  BleAdapterState,
  BleCandidate,
  BleRole,
  BleSession,
  BleSessionDependencies,
  BleSessionEvent,
  BleSessionListener,
  BleSessionState,
  DeviceChoiceScope,
  StartBlockedReason,
  TimerHandle,
  TrainerCapabilities,
} from "./types";

/** Trainer reconnect attempts before giving up. */
export const RECONNECT_ATTEMPTS = 3;
/** Wait before reconnect attempt n is n times this. */
export const RECONNECT_BACKOFF_MS = 1000;
/** Default scan duration. */
export const SCAN_TIMEOUT_MS = 10000;

const TORN_DOWN = "BLE session is torn down.";
const LOST = "Trainer disconnected before control completed.";

const SCAN_SERVICE: Readonly<Record<BleRole, string>> = {
  trainer: FITNESS_MACHINE_SERVICE_UUID,
  "heart-rate": HEART_RATE_SERVICE_UUID,
};
const FALLBACK_LABEL: Readonly<Record<BleRole, string>> = {
  trainer: "FTMS trainer",
  "heart-rate": "Heart rate monitor",
};

/** The session's word for a host adapter text, or null when the text changes nothing. */
export function adapterStateOf(text: string): BleAdapterState | null {
  switch (text) {
    case "powered-on":
    case "powered-off":
    case "unsupported":
      return text;
    case "unauthorized":
      return "permission-denied";
    default:
      return null;
  }
}

const ignore = (): undefined => undefined;

function sameState(a: BleSessionState, b: BleSessionState): boolean {
  return (
    a.adapter === b.adapter &&
    a.trainer === b.trainer &&
    a.heartRate === b.heartRate &&
    a.scan?.role === b.scan?.role &&
    a.scan?.active === b.scan?.active
  );
}

function capabilitiesOf(fields: {
  feature?: FitnessMachineFeature | undefined;
  powerRange?: SupportedPowerRange | undefined;
  batteryPercent?: number | undefined;
  startBlockedReason?: StartBlockedReason | undefined;
}): TrainerCapabilities {
  const out: { -readonly [K in keyof TrainerCapabilities]: TrainerCapabilities[K] } = {};
  if (fields.feature !== undefined) out.feature = fields.feature;
  if (fields.powerRange !== undefined) out.powerRange = fields.powerRange;
  if (fields.batteryPercent !== undefined) out.batteryPercent = fields.batteryPercent;
  if (fields.startBlockedReason !== undefined) out.startBlockedReason = fields.startBlockedReason;
  return Object.freeze(out);
}

const isIndication = (outcome: ControlOutcome, result: string): boolean =>
  outcome.kind === "indication" && outcome.result === result;

/** Makes the one Bluetooth session of a ride session host; time passes only through `now` and `timers`. */
export function createBleSession({ transport, now, timers, storage }: BleSessionDependencies): BleSession {
  let state: BleSessionState = Object.freeze({
    adapter: "powered-on",
    trainer: "idle",
    heartRate: "idle",
    scan: null,
  });
  const subscribers = new Set<BleSessionListener>();
  let tornDown = false;
  let teardownPromise: Promise<void> | null = null;

  const emit = (event: BleSessionEvent): void => {
    for (const listener of [...subscribers]) {
      try {
        listener(event);
      } catch {
        // One failing subscriber must not keep the event from the others.
      }
    }
  };
  const setState = (patch: Partial<BleSessionState>): void => {
    const next: BleSessionState = Object.freeze({ ...state, ...patch });
    if (sameState(state, next)) return;
    state = next;
    emit({ type: "state", state });
  };

  // Scans: one timer, and an epoch that a newer scan, stopScan, connect, adapter loss or teardown moves on.
  let scanEpoch = 0;
  let scanTimer: TimerHandle | null = null;
  const candidateLists: Record<BleRole, BleCandidate[]> = { trainer: [], "heart-rate": [] };

  const clearScanTimer = (): void => {
    if (scanTimer !== null) timers.clearTimeout(scanTimer);
    scanTimer = null;
  };
  const endScan = async (): Promise<void> => {
    scanEpoch += 1;
    clearScanTimer();
    setState({ scan: null });
    await transport.stopScan().catch(ignore);
  };

  // Trainer role.
  let trainer: BleCandidate | null = null;
  let trainerScope: DeviceChoiceScope | undefined;
  let trainerEpoch = 0;
  let generation = 0;
  let linkLive = false;
  let controlPointAvailable = false;
  let capabilities: TrainerCapabilities | undefined;
  const trainerCleanups: (() => void)[] = [];
  let reconnectTimer: TimerHandle | null = null;
  let pendingAttempt: number | null = null;

  // Heart-rate role.
  let monitor: BleCandidate | null = null;
  let heartRateEpoch = 0;
  let heartRateGeneration = 0;
  const heartRateCleanups: (() => void)[] = [];

  const runCleanups = (cleanups: (() => void)[]): void => {
    for (const cleanup of cleanups.splice(0)) cleanup();
  };

  const control = createControlQueue({
    now,
    timers,
    writer: () => {
      const identity = trainer;
      if (identity === null) return null;
      return (bytes) =>
        transport.write(identity.id, FITNESS_MACHINE_SERVICE_UUID, FITNESS_MACHINE_CONTROL_POINT_UUID, bytes);
    },
    onOutcome: (outcome) => emit({ type: "control-result", outcome }),
  });

  const cancelReconnectTimer = (): void => {
    if (reconnectTimer !== null) timers.clearTimeout(reconnectTimer);
    reconnectTimer = null;
  };

  function scheduleAttempt(attempt: number): void {
    cancelReconnectTimer();
    if (tornDown || trainer === null) return;
    if (attempt > RECONNECT_ATTEMPTS) {
      pendingAttempt = null;
      setState({ trainer: "reconnect-exhausted" });
      emit({ type: "connection", role: "trainer", status: "reconnect-exhausted", connectionGeneration: generation });
      return;
    }
    pendingAttempt = attempt;
    setState({ trainer: "reconnect-wait" });
    if (state.adapter !== "powered-on") return;
    reconnectTimer = timers.setTimeout(() => {
      reconnectTimer = null;
      void runAttempt(attempt);
    }, RECONNECT_BACKOFF_MS * attempt);
  }

  async function runAttempt(attempt: number): Promise<void> {
    if (state.adapter !== "powered-on") {
      scheduleAttempt(attempt);
      return;
    }
    pendingAttempt = null;
    emit({ type: "connection", role: "trainer", status: "reconnect-attempt", connectionGeneration: generation, attempt });
    try {
      await openTrainer(true);
    } catch {
      if (tornDown) return;
      scheduleAttempt(state.adapter === "powered-on" ? attempt + 1 : attempt);
    }
  }

  function onTrainerLost(): void {
    linkLive = false;
    runCleanups(trainerCleanups);
    control.failAll(LOST);
    setState({ trainer: "reconnect-wait" });
    emit({ type: "connection", role: "trainer", status: "disconnected", connectionGeneration: generation });
    scheduleAttempt(1);
  }

  async function readCapabilities(id: string): Promise<TrainerCapabilities> {
    let reason: StartBlockedReason | undefined;
    let feature: FitnessMachineFeature | undefined;
    let powerRange: SupportedPowerRange | undefined;
    let batteryPercent: number | undefined;
    try {
      const decoded = decodeFitnessMachineFeature(
        await transport.read(id, FITNESS_MACHINE_SERVICE_UUID, FITNESS_MACHINE_FEATURE_UUID),
      );
      if (decoded.ok) {
        feature = decoded.value;
        if (!feature.targetSettingFeatures.powerTargetSettingSupported) reason = "target-power-unsupported";
      } else reason = "fitness-machine-feature-unavailable";
    } catch {
      reason = "fitness-machine-feature-unavailable";
    }
    try {
      const decoded = decodeSupportedPowerRange(
        await transport.read(id, FITNESS_MACHINE_SERVICE_UUID, SUPPORTED_POWER_RANGE_UUID),
      );
      if (decoded.ok) powerRange = decoded.value;
      else reason ??= "supported-power-range-unavailable";
    } catch {
      reason ??= "supported-power-range-unavailable";
    }
    try {
      const decoded = decodeBatteryLevel(await transport.read(id, BATTERY_SERVICE_UUID, BATTERY_LEVEL_UUID));
      if (decoded.ok) batteryPercent = decoded.value.level;
    } catch {
      // The battery level is optional.
    }
    if (!controlPointAvailable) reason = "control-point-unavailable";
    return capabilitiesOf({ feature, powerRange, batteryPercent, startBlockedReason: reason });
  }

  /** Connects the trainer identity; resolves quietly when a newer attempt, a disconnect or teardown took over. */
  async function openTrainer(isReconnect: boolean): Promise<void> {
    const identity = trainer;
    if (identity === null) return;
    const id = identity.id;
    runCleanups(trainerCleanups);
    cancelReconnectTimer();
    const epoch = ++trainerEpoch;
    linkLive = false;
    controlPointAvailable = false;
    setState({ trainer: "connecting" });
    const current = () => epoch === trainerEpoch && !tornDown;
    const abandon = () => void transport.cancelConnection(id).catch(ignore);
    try {
      // A link an earlier attempt left behind would make the host refuse this connect as busy.
      await transport.cancelConnection(id).catch(ignore);
      if (!current()) return;
      await transport.connect(id);
      if (!current()) return abandon();
      generation += 1;
      const linkGeneration = generation;
      linkLive = true;
      setState({ trainer: "discovering" });
      await transport.discoverAll(id);
      if (!current()) return abandon();

      const live = () => linkGeneration === generation && linkLive;
      try {
        trainerCleanups.push(
          transport.monitor(id, FITNESS_MACHINE_SERVICE_UUID, FITNESS_MACHINE_CONTROL_POINT_UUID, (bytes) => {
            if (live()) control.indication(bytes);
          }),
        );
        controlPointAvailable = true;
      } catch {
        controlPointAvailable = false;
        if (capabilities !== undefined) {
          capabilities = capabilitiesOf({ ...capabilities, startBlockedReason: "control-point-unavailable" });
          emit({ type: "trainer-capabilities", capabilities });
        }
      }
      trainerCleanups.push(
        transport.monitor(id, FITNESS_MACHINE_SERVICE_UUID, INDOOR_BIKE_DATA_UUID, (bytes) => {
          if (!live()) return;
          const decoded = decodeIndoorBikeData(bytes);
          if (decoded.ok)
            emit({
              type: "trainer-telemetry",
              value: decoded.value,
              receiptMonotonicMs: now(),
              connectionGeneration: linkGeneration,
            });
        }),
        transport.monitor(id, FITNESS_MACHINE_SERVICE_UUID, FITNESS_MACHINE_STATUS_UUID, (bytes) => {
          if (!live()) return;
          const decoded = decodeFitnessMachineStatus(bytes);
          if (decoded.ok)
            emit({
              type: "trainer-status",
              value: decoded.value,
              receiptMonotonicMs: now(),
              connectionGeneration: linkGeneration,
            });
        }),
        transport.onDeviceDisconnected(id, () => {
          if (live()) onTrainerLost();
        }),
      );

      const read = await readCapabilities(id);
      if (!current() || !linkLive) return;
      if (!isReconnect && trainerScope !== undefined) {
        try {
          await storage.save(trainerScope, { id, label: identity.label });
        } catch (error) {
          if (current()) throw error;
          return;
        }
        if (!current() || !linkLive) return;
      }
      capabilities = read;
      emit({ type: "trainer-capabilities", capabilities });
      pendingAttempt = null;
      setState({ trainer: "ready" });
      emit({ type: "connection", role: "trainer", status: "connected", connectionGeneration: linkGeneration });
    } catch (error) {
      if (!current()) return;
      linkLive = false;
      runCleanups(trainerCleanups);
      abandon();
      throw error;
    }
  }

  async function disconnectTrainer(): Promise<void> {
    if (tornDown) return;
    cancelReconnectTimer();
    pendingAttempt = null;
    trainerEpoch += 1;
    linkLive = false;
    const identity = trainer;
    trainer = null;
    trainerScope = undefined;
    capabilities = undefined;
    controlPointAvailable = false;
    runCleanups(trainerCleanups);
    control.failAll(LOST);
    setState({ trainer: "idle" });
    if (identity !== null) await transport.cancelConnection(identity.id);
  }

  function forgetMonitor(): BleCandidate | null {
    heartRateEpoch += 1;
    const identity = monitor;
    monitor = null;
    runCleanups(heartRateCleanups);
    return identity;
  }

  async function disconnectHeartRate(): Promise<void> {
    const identity = forgetMonitor();
    if (!tornDown) setState({ heartRate: "idle" });
    if (identity !== null) await transport.cancelConnection(identity.id);
  }

  const submitControl: BleSession["submitControl"] = (command) => {
    if (state.trainer !== "ready" || trainer === null) return Promise.reject(new Error("Trainer is not ready."));
    if (!controlPointAvailable) return Promise.reject(new Error("FTMS control point is unavailable."));
    return control.submit(command);
  };

  const adapterListener = transport.onStateChange((text) => {
    const adapter = adapterStateOf(text);
    if (adapter === null || tornDown) return;
    setState({ adapter });
    if (adapter !== "powered-on") {
      if (state.scan !== null) void endScan();
      cancelReconnectTimer();
    } else if (state.trainer === "reconnect-wait" && pendingAttempt !== null) {
      scheduleAttempt(pendingAttempt);
    }
  });

  return {
    state: () => state,
    candidates: (role) => Object.freeze([...candidateLists[role]]),
    capabilities: () => capabilities,
    subscribe(listener) {
      const wrapped: BleSessionListener = (event) => listener(event);
      subscribers.add(wrapped);
      return () => {
        subscribers.delete(wrapped);
      };
    },

    async scan(role, timeoutMs = SCAN_TIMEOUT_MS) {
      if (tornDown) throw new Error(TORN_DOWN);
      const epoch = ++scanEpoch;
      const answer = await transport.state();
      if (tornDown) throw new Error(TORN_DOWN);
      if (epoch !== scanEpoch) return;
      const adapter = adapterStateOf(answer);
      if (adapter !== null) setState({ adapter });
      if (adapter !== "powered-on") {
        if (adapter !== null) await endScan();
        return;
      }
      if (state.scan !== null) {
        clearScanTimer();
        await transport.stopScan().catch(ignore);
        if (tornDown) throw new Error(TORN_DOWN);
        if (epoch !== scanEpoch) return;
      }
      candidateLists[role] = [];
      setState({ scan: Object.freeze({ role, active: true as const }) });
      const seen = new Set<string>();
      try {
        await transport.startScan([SCAN_SERVICE[role]], (device) => {
          if (epoch !== scanEpoch || state.scan?.role !== role || seen.has(device.id)) return;
          seen.add(device.id);
          const label = device.name?.trim() ?? "";
          const candidate: BleCandidate = Object.freeze({
            id: device.id,
            label: label === "" ? FALLBACK_LABEL[role] : label,
            role,
            serviceUuids: Object.freeze([...(device.serviceUuids.length > 0 ? device.serviceUuids : [SCAN_SERVICE[role]])]),
          });
          candidateLists[role].push(candidate);
          emit({ type: "candidate", candidate });
        });
      } catch (error) {
        if (epoch === scanEpoch) await endScan();
        throw error;
      }
      if (epoch !== scanEpoch) return;
      scanTimer = timers.setTimeout(() => {
        scanTimer = null;
        if (epoch !== scanEpoch) return;
        void endScan();
        emit({ type: "scan-timeout", role });
      }, timeoutMs);
    },

    stopScan: endScan,

    async connectTrainer(candidate, scope) {
      if (tornDown) throw new Error(TORN_DOWN);
      await endScan();
      if (tornDown) throw new Error(TORN_DOWN);
      if (trainer?.id === candidate.id && state.trainer === "ready") {
        trainerScope = scope;
        return;
      }
      if (trainer !== null && trainer.id !== candidate.id) await disconnectTrainer().catch(ignore);
      if (tornDown) throw new Error(TORN_DOWN);
      trainer = candidate;
      trainerScope = scope;
      const epoch = trainerEpoch + 1;
      try {
        await openTrainer(false);
      } catch (error) {
        if (!tornDown && trainerEpoch === epoch) setState({ trainer: "idle" });
        throw error;
      }
    },

    async connectHeartRate(candidate) {
      if (tornDown) throw new Error(TORN_DOWN);
      await endScan();
      if (tornDown) throw new Error(TORN_DOWN);
      if (monitor !== null) await disconnectHeartRate().catch(ignore);
      if (tornDown) throw new Error(TORN_DOWN);
      const epoch = ++heartRateEpoch;
      monitor = candidate;
      const id = candidate.id;
      const current = () => epoch === heartRateEpoch && !tornDown;
      const abandon = () => void transport.cancelConnection(id).catch(ignore);
      setState({ heartRate: "connecting" });
      try {
        await transport.cancelConnection(id).catch(ignore);
        if (!current()) return;
        await transport.connect(id);
        if (!current()) return abandon();
        await transport.discoverAll(id);
        if (!current()) return abandon();
        heartRateGeneration += 1;
        const linkGeneration = heartRateGeneration;
        heartRateCleanups.push(
          transport.monitor(id, HEART_RATE_SERVICE_UUID, HEART_RATE_MEASUREMENT_UUID, (bytes) => {
            if (epoch !== heartRateEpoch) return;
            const decoded = decodeHeartRateMeasurement(bytes);
            if (decoded.ok)
              emit({
                type: "heart-rate-telemetry",
                value: decoded.value,
                receiptMonotonicMs: now(),
                connectionGeneration: linkGeneration,
              });
          }),
          transport.onDeviceDisconnected(id, () => {
            if (epoch !== heartRateEpoch) return;
            forgetMonitor();
            setState({ heartRate: "idle" });
            emit({ type: "connection", role: "heart-rate", status: "disconnected", connectionGeneration: linkGeneration });
          }),
        );
        setState({ heartRate: "ready" });
        emit({ type: "connection", role: "heart-rate", status: "connected", connectionGeneration: linkGeneration });
      } catch (error) {
        if (!current()) return;
        forgetMonitor();
        setState({ heartRate: "idle" });
        abandon();
        throw error;
      }
    },

    disconnectTrainer,
    disconnectHeartRate,

    retryReconnect() {
      if ((state.trainer === "reconnect-wait" || state.trainer === "reconnect-exhausted") && trainer !== null) {
        scheduleAttempt(1);
      }
    },

    loadRememberedTrainer: (scope) => storage.load(scope),
    clearRememberedTrainer: (scope) => storage.clear(scope),

    submitControl,

    async releaseControlSafely() {
      if (capabilities?.feature?.targetSettingFeatures.indoorBikeSimulationParametersSupported) {
        const flat = { bytes: encodeFlatRoadSimulation(), opcode: SET_INDOOR_BIKE_SIMULATION_OPCODE };
        try {
          const outcome = await submitControl(flat);
          if (isIndication(outcome, "control-not-permitted")) await submitControl(flat);
        } catch {
          // Leaving ERG failed; Stop is still sent.
        }
      }
      return submitControl({ bytes: encodeStop(), opcode: STOP_PAUSE_OPCODE });
    },

    teardown() {
      if (teardownPromise !== null) return teardownPromise;
      tornDown = true;
      scanEpoch += 1;
      clearScanTimer();
      cancelReconnectTimer();
      pendingAttempt = null;
      trainerEpoch += 1;
      heartRateEpoch += 1;
      linkLive = false;
      const ids = [trainer?.id, monitor?.id].filter((id): id is string => id !== undefined);
      trainer = null;
      monitor = null;
      capabilities = undefined;
      controlPointAvailable = false;
      control.failAll("BLE session torn down.");
      runCleanups(trainerCleanups);
      runCleanups(heartRateCleanups);
      adapterListener();
      setState({ trainer: "torn-down", heartRate: "idle", scan: null });
      teardownPromise = (async () => {
        await transport.stopScan().catch(ignore);
        await Promise.all(ids.map((id) => transport.cancelConnection(id).catch(ignore)));
        await transport.destroy().catch(ignore);
        subscribers.clear();
      })();
      return teardownPromise;
    },
  };
}
