import type {
  ControlCommand,
  ControlOutcome,
  FitnessMachineFeature,
  FitnessMachineStatus,
  HeartRateMeasurement,
  IndoorBikeData,
  SupportedPowerRange,
} from "@corvanta/ftms";

export type AdapterState = "powered-on" | "powered-off" | "permission-denied" | "unsupported";
export type TrainerState =
  | "idle"
  | "connecting"
  | "discovering"
  | "ready"
  | "reconnect-wait"
  | "reconnect-exhausted"
  | "torn-down";
export type HeartRateState = "idle" | "connecting" | "ready";
export type BleRole = "trainer" | "heart-rate";

/** The session's view of the adapter, both roles and the scan. */
export interface BleSessionState {
  readonly adapter: AdapterState;
  readonly trainer: TrainerState;
  readonly heartRate: HeartRateState;
  readonly scan: { readonly role: BleRole; readonly active: true } | null;
}

/** A device seen in a scan. */
export interface BleCandidate {
  readonly id: string;
  readonly label: string;
  readonly role: BleRole;
  readonly serviceUuids: readonly string[];
}

export type StartBlockedReason =
  | "target-power-unsupported"
  | "fitness-machine-feature-unavailable"
  | "supported-power-range-unavailable"
  | "control-point-unavailable";

/** What the connected trainer reported about itself; a start-blocked reason rules out ERG. */
export interface TrainerCapabilities {
  readonly feature?: FitnessMachineFeature;
  readonly powerRange?: SupportedPowerRange;
  readonly batteryPercent?: number;
  readonly startBlockedReason?: StartBlockedReason;
}

export type ConnectionStatus = "connected" | "disconnected" | "reconnect-attempt" | "reconnect-exhausted";

/** Events of the session, delivered to every subscriber in order. */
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
      readonly status: ConnectionStatus;
      readonly connectionGeneration: number;
      readonly attempt?: number;
    }
  | { readonly type: "control-result"; readonly outcome: ControlOutcome };

/** Where the remembered trainer is kept. */
export type DeviceScope = "local";

/** The Bluetooth session: two roles, serial control commands, typed events. */
export interface BleSession {
  state(): BleSessionState;
  candidates(role: BleRole): readonly BleCandidate[];
  capabilities(): TrainerCapabilities | undefined;
  subscribe(listener: (event: BleSessionEvent) => void): () => void;
  scan(role: BleRole, timeoutMs?: number): Promise<void>;
  stopScan(): Promise<void>;
  connectTrainer(candidate: BleCandidate, scope?: DeviceScope): Promise<void>;
  connectHeartRate(candidate: BleCandidate): Promise<void>;
  disconnectTrainer(): Promise<void>;
  disconnectHeartRate(): Promise<void>;
  retryReconnect(): void;
  loadRememberedTrainer(
    scope: DeviceScope,
  ): Promise<{ readonly id: string; readonly label: string } | undefined>;
  clearRememberedTrainer(scope: DeviceScope): Promise<void>;
  submitControl(command: ControlCommand): Promise<ControlOutcome>;
  releaseControlSafely(): Promise<ControlOutcome>;
  teardown(): Promise<void>;
}
