import type {
  ControlCommand,
  ControlOutcome,
  FitnessMachineFeature,
  FitnessMachineStatus,
  HeartRateMeasurement,
  IndoorBikeData,
  SupportedPowerRange,
} from "@corvanta/ftms";

/** The adapter as the session words it; "powered-on" until the host reports otherwise. */
export type BleAdapterState = "powered-on" | "powered-off" | "permission-denied" | "unsupported";

/** The trainer role's connection state. */
export type BleTrainerState =
  | "idle"
  | "connecting"
  | "discovering"
  | "ready"
  | "reconnect-wait"
  | "reconnect-exhausted"
  | "torn-down";

/** The heart-rate role's connection state. */
export type BleHeartRateState = "idle" | "connecting" | "ready";

/** The two device roles of a session. */
export type BleRole = "trainer" | "heart-rate";

/** The running scan, or null. */
export interface BleScanState {
  readonly role: BleRole;
  readonly active: true;
}

/** The session's whole observable state (frozen). */
export interface BleSessionState {
  readonly adapter: BleAdapterState;
  readonly trainer: BleTrainerState;
  readonly heartRate: BleHeartRateState;
  readonly scan: BleScanState | null;
}

/** A device seen by the last scan of its role. */
export interface BleCandidate {
  /** The host's 64-digit device id. */
  readonly id: string;
  readonly label: string;
  readonly role: BleRole;
  readonly serviceUuids: readonly string[];
}

/** Why a trainer cannot be ridden in ERG. */
export type StartBlockedReason =
  | "target-power-unsupported"
  | "fitness-machine-feature-unavailable"
  | "supported-power-range-unavailable"
  | "control-point-unavailable";

/** What the session learned of the connected trainer. */
export interface TrainerCapabilities {
  readonly feature?: FitnessMachineFeature;
  readonly powerRange?: SupportedPowerRange;
  readonly batteryPercent?: number;
  readonly startBlockedReason?: StartBlockedReason;
}

/** Connection milestones of a role. */
export type BleConnectionStatus = "connected" | "disconnected" | "reconnect-attempt" | "reconnect-exhausted";

/** Everything a session subscriber receives, in order. */
export type BleSessionEvent =
  | { readonly type: "state"; readonly state: BleSessionState }
  | { readonly type: "candidate"; readonly candidate: BleCandidate }
  | { readonly type: "scan-timeout"; readonly role: BleRole }
  | { readonly type: "trainer-capabilities"; readonly capabilities: TrainerCapabilities }
  | {
      readonly type: "trainer-telemetry";
      readonly value: IndoorBikeData;
      readonly receiptMonotonicMs: number;
      readonly connectionGeneration: number;
    }
  | {
      readonly type: "trainer-status";
      readonly value: FitnessMachineStatus;
      readonly receiptMonotonicMs: number;
      readonly connectionGeneration: number;
    }
  | {
      readonly type: "heart-rate-telemetry";
      readonly value: HeartRateMeasurement;
      readonly receiptMonotonicMs: number;
      readonly connectionGeneration: number;
    }
  | {
      readonly type: "connection";
      readonly role: BleRole;
      readonly status: BleConnectionStatus;
      readonly connectionGeneration: number;
      /** Present with "reconnect-attempt" only. */
      readonly attempt?: number;
    }
  | { readonly type: "control-result"; readonly outcome: ControlOutcome };

/** A session subscriber. */
export type BleSessionListener = (event: BleSessionEvent) => void;

/** Where a remembered device choice is kept; only "local" is accepted. */
export type DeviceChoiceScope = string;

/** The remembered trainer as callers see it. */
export interface RememberedTrainer {
  readonly id: string;
  readonly label: string;
}

/** The stored "device-choice" payload. */
export interface RememberedDevice extends RememberedTrainer {
  readonly savedAtWallMs: number;
}

/** Failures of the remembered-device port (rejections carry an `Error` with one of these texts). */
export type RememberedDeviceFailure =
  | "Device choice requires local scope."
  | "Device choice could not be read."
  | "Device choice could not be saved."
  | "Device choice could not be cleared.";

/** Keeps the last connected trainer in the rider's partition. */
export interface RememberedDevicePort {
  load(scope: DeviceChoiceScope): Promise<RememberedTrainer | null>;
  save(scope: DeviceChoiceScope, device: RememberedTrainer): Promise<void>;
  clear(scope: DeviceChoiceScope): Promise<void>;
}

/** A device report of a scan, as the transport passes it to the scan callback. */
export interface ScannedDevice {
  readonly id: string;
  readonly name?: string;
  readonly serviceUuids: readonly string[];
}

/** The host's adapter texts ("unknown", "powered-on", "powered-off", "unsupported", "unauthorized"). */
export type TransportAdapterState = string;

/** Called with each report of the current scan. */
export type ScanCallback = (device: ScannedDevice) => void;

/** The web side's view of the host's Bluetooth owner: scans, links and their listeners. */
export interface BleTransport {
  state(): Promise<TransportAdapterState>;
  onStateChange(listener: (state: TransportAdapterState) => void): () => void;
  /** Resolves once the host scans; a failure rejects and clears the scan. */
  startScan(services: readonly string[], callback: ScanCallback): Promise<void>;
  stopScan(): Promise<void>;
  connect(id: string): Promise<void>;
  /** The characteristic texts the host subscribed. */
  discoverAll(id: string): Promise<readonly string[]>;
  cancelConnection(id: string): Promise<void>;
  onDeviceDisconnected(id: string, handler: () => void): () => void;
  monitor(id: string, service: string, characteristic: string, listener: (bytes: Uint8Array) => void): () => void;
  read(id: string, service: string, characteristic: string): Promise<Uint8Array>;
  write(id: string, service: string, characteristic: string, bytes: Uint8Array): Promise<void>;
  destroy(): Promise<void>;
}

/** One `ble_operation` request (the host's `Operation`). */
export type BleOperation =
  | { readonly op: "state" }
  | { readonly op: "close" }
  | { readonly op: "scan"; readonly service: string; readonly scan: string }
  | { readonly op: "stopScan"; readonly scan: string }
  | { readonly op: "connect"; readonly id: string; readonly link: string }
  | { readonly op: "disconnect"; readonly id: string; readonly link: string }
  | { readonly op: "discover"; readonly id: string; readonly link: string }
  | {
      readonly op: "read";
      readonly id: string;
      readonly link: string;
      readonly service: string;
      readonly characteristic: string;
    }
  | {
      readonly op: "write";
      readonly id: string;
      readonly link: string;
      readonly service: string;
      readonly characteristic: string;
      readonly bytes: readonly number[];
    };

/** One message of the `ble_open` channel (the host's `BleChannelMessage`). */
export type BleChannelMessage =
  | {
      readonly kind: "candidate";
      readonly scan: string;
      readonly device: { readonly id: string; readonly name?: string; readonly serviceUuids: readonly string[] };
    }
  | { readonly kind: "disconnected"; readonly id: string; readonly link: string }
  | { readonly kind: "state"; readonly state: string }
  | {
      readonly kind: "value";
      readonly id: string;
      readonly link: string;
      readonly characteristic: string;
      readonly bytes: readonly number[];
    };

/** Runs one operation on the host; rejections are the host's error texts. */
export type BleOperationPort = (request: BleOperation) => Promise<unknown>;

/** Registers the one handler of raw (undecoded) channel messages. */
export type BleEventFeed = (deliver: (message: unknown) => void) => void;

/** Random version 4 UUID texts, lower-case, for scan and link ids. */
export type RandomUuid = () => string;

/** Makes a transport: opens a host owner with its channel. */
export type CreateTransport = () => Promise<BleTransport>;

/** Timer handle as the timer port gives it. */
export type TimerHandle = unknown;

/** Set and clear of time-outs. */
export interface SessionTimers {
  setTimeout(callback: () => void, delayMs: number): TimerHandle;
  clearTimeout(handle: TimerHandle): void;
}

/** What a session is made of. */
export interface BleSessionDependencies {
  readonly transport: BleTransport;
  /** Monotonic milliseconds. */
  readonly now: () => number;
  readonly timers: SessionTimers;
  readonly storage: RememberedDevicePort;
}

/** One web-side Bluetooth session: a trainer and a heart-rate monitor. */
export interface BleSession {
  state(): BleSessionState;
  candidates(role: BleRole): readonly BleCandidate[];
  capabilities(): TrainerCapabilities | undefined;
  subscribe(listener: BleSessionListener): () => void;
  scan(role: BleRole, timeoutMs?: number): Promise<void>;
  stopScan(): Promise<void>;
  connectTrainer(candidate: BleCandidate, scope?: DeviceChoiceScope): Promise<void>;
  connectHeartRate(candidate: BleCandidate): Promise<void>;
  disconnectTrainer(): Promise<void>;
  disconnectHeartRate(): Promise<void>;
  retryReconnect(): void;
  loadRememberedTrainer(scope: DeviceChoiceScope): Promise<RememberedTrainer | null>;
  clearRememberedTrainer(scope: DeviceChoiceScope): Promise<void>;
  submitControl(command: ControlCommand): Promise<ControlOutcome>;
  /** Leaves ERG, then submits Stop; the Stop's outcome is the answer. */
  releaseControlSafely(): Promise<ControlOutcome>;
  /** The same promise on every call. */
  teardown(): Promise<void>;
}

/** Makes a session. */
export type CreateBleSession = (dependencies: BleSessionDependencies) => BleSession;

/** Texts of the session's rejections (an `Error` whose message is one of these, or a host or transport text). */
export type BleSessionFailure =
  | "BLE session is torn down."
  | "Trainer is not ready."
  | "FTMS control point is unavailable."
  | "Trainer identity is unavailable."
  | "Invalid control command."
  | "Trainer disconnected before control completed."
  | "BLE session torn down.";
