import { err, issue, ok, type Result } from "@corvanta/domain";
import { ByteCursor, type Bytes } from "./cursor";
import { MAX_REQUEST_OPCODE, RESPONSE_CODE_OPCODE } from "./gatt";

const FITNESS_MACHINE_FEATURE_BITS = [
  "averageSpeedSupported",
  "cadenceSupported",
  "totalDistanceSupported",
  "inclinationSupported",
  "elevationGainSupported",
  "paceSupported",
  "stepCountSupported",
  "resistanceLevelSupported",
  "strideCountSupported",
  "expendedEnergySupported",
  "heartRateMeasurementSupported",
  "metabolicEquivalentSupported",
  "elapsedTimeSupported",
  "remainingTimeSupported",
  "powerMeasurementSupported",
  "forceOnBeltAndPowerOutputSupported",
  "userDataRetentionSupported",
] as const;

const TARGET_SETTING_FEATURE_BITS = [
  "speedTargetSettingSupported",
  "inclinationTargetSettingSupported",
  "resistanceTargetSettingSupported",
  "powerTargetSettingSupported",
  "heartRateTargetSettingSupported",
  "targetedExpendedEnergyConfigurationSupported",
  "targetedStepNumberConfigurationSupported",
  "targetedStrideNumberConfigurationSupported",
  "targetedDistanceConfigurationSupported",
  "targetedTrainingTimeConfigurationSupported",
  "targetedTimeInTwoHeartRateZonesConfigurationSupported",
  "targetedTimeInThreeHeartRateZonesConfigurationSupported",
  "targetedTimeInFiveHeartRateZonesConfigurationSupported",
  "indoorBikeSimulationParametersSupported",
  "wheelCircumferenceConfigurationSupported",
  "spinDownControlSupported",
  "targetedCadenceConfigurationSupported",
] as const;

export type FitnessMachineFeatures = { readonly rawBits: number } & {
  readonly [K in (typeof FITNESS_MACHINE_FEATURE_BITS)[number]]: boolean;
};
export type TargetSettingFeatures = { readonly rawBits: number } & {
  readonly [K in (typeof TARGET_SETTING_FEATURE_BITS)[number]]: boolean;
};

export interface FitnessMachineFeature {
  readonly fitnessMachineFeatures: FitnessMachineFeatures;
  readonly targetSettingFeatures: TargetSettingFeatures;
}

function bitsOf<T>(rawBits: number, names: readonly string[]): T {
  const out: Record<string, number | boolean> = { rawBits };
  names.forEach((name, bit) => {
    out[name] = (rawBits & (1 << bit)) !== 0;
  });
  return Object.freeze(out) as T;
}

export function decodeFitnessMachineFeature(bytes: Bytes): Result<FitnessMachineFeature> {
  const cursor = ByteCursor(bytes);
  const features = cursor.readU32("$.fitnessMachineFeatures");
  if (!features.ok) return features;
  const targets = cursor.readU32("$.targetSettingFeatures");
  if (!targets.ok) return targets;
  if (bytes.length !== 8)
    return err([issue("$", "format", "Fitness Machine Feature must be exactly 8 bytes")]);
  return ok(
    Object.freeze({
      fitnessMachineFeatures: bitsOf<FitnessMachineFeatures>(
        features.value,
        FITNESS_MACHINE_FEATURE_BITS,
      ),
      targetSettingFeatures: bitsOf<TargetSettingFeatures>(
        targets.value,
        TARGET_SETTING_FEATURE_BITS,
      ),
    }),
  );
}

export interface SupportedPowerRange {
  readonly minimumWatts: number;
  readonly maximumWatts: number;
  readonly minimumIncrementWatts: number;
}

export function decodeSupportedPowerRange(bytes: Bytes): Result<SupportedPowerRange> {
  const cursor = ByteCursor(bytes);
  const minimumWatts = cursor.readS16("$.minimumWatts");
  if (!minimumWatts.ok) return minimumWatts;
  const maximumWatts = cursor.readS16("$.maximumWatts");
  if (!maximumWatts.ok) return maximumWatts;
  const minimumIncrementWatts = cursor.readU16("$.minimumIncrementWatts");
  if (!minimumIncrementWatts.ok) return minimumIncrementWatts;
  if (bytes.length !== 6)
    return err([issue("$", "format", "Supported Power Range must be exactly 6 bytes")]);
  return ok(
    Object.freeze({
      minimumWatts: minimumWatts.value,
      maximumWatts: maximumWatts.value,
      minimumIncrementWatts: minimumIncrementWatts.value,
    }),
  );
}

export type FitnessMachineStatus =
  | { readonly kind: "reset" }
  | { readonly kind: "stopped-paused-by-user"; readonly action?: "stop" | "pause" }
  | { readonly kind: "stopped-by-safety-key" }
  | { readonly kind: "started-resumed-by-user" }
  | { readonly kind: "target-power-changed"; readonly targetWatts: number }
  | { readonly kind: "control-permission-lost" }
  | {
      readonly kind: "other" | "unknown";
      readonly opcode: number;
      readonly payload: readonly number[];
    };

const BARE_STATUSES: Readonly<Record<number, FitnessMachineStatus["kind"]>> = {
  0x01: "reset",
  0x03: "stopped-by-safety-key",
  0x04: "started-resumed-by-user",
  0xff: "control-permission-lost",
};

export function decodeFitnessMachineStatus(bytes: Bytes): Result<FitnessMachineStatus> {
  const cursor = ByteCursor(bytes);
  const opcode = cursor.readU8("$.opcode");
  if (!opcode.ok) return opcode;
  const op = opcode.value;
  const payload = Array.from(bytes.slice(1), (b) => b & 0xff);
  const bare = BARE_STATUSES[op];
  if (bare !== undefined) {
    if (payload.length > 0)
      return err([issue("$", "format", "machine status opcode does not accept a payload")]);
    return ok(Object.freeze({ kind: bare }) as FitnessMachineStatus);
  }
  if (op === 0x02) {
    if (payload.length > 1) {
      return err([issue("$", "format", "stop/pause machine status has at most one parameter")]);
    }
    if (payload.length === 0) return ok(Object.freeze({ kind: "stopped-paused-by-user" as const }));
    if (payload[0] === 1 || payload[0] === 2) {
      const action = payload[0] === 1 ? ("stop" as const) : ("pause" as const);
      return ok(Object.freeze({ kind: "stopped-paused-by-user" as const, action }));
    }
    return err([issue("$.action", "reserved", "unknown stop/pause control information")]);
  }
  if (op === 0x08) {
    const target = cursor.readS16("$.targetWatts");
    if (!target.ok) return target;
    if (bytes.length !== 3)
      return err([issue("$", "format", "target power machine status must be exactly 3 bytes")]);
    return ok(Object.freeze({ kind: "target-power-changed" as const, targetWatts: target.value }));
  }
  const kind = op >= 0x05 && op <= 0x15 ? ("other" as const) : ("unknown" as const);
  return ok(Object.freeze({ kind, opcode: op, payload: Object.freeze(payload) }));
}

export const CONTROL_POINT_RESULTS = Object.freeze([
  "success",
  "op-not-supported",
  "invalid-parameter",
  "operation-failed",
  "control-not-permitted",
] as const);
export type ControlPointResult = (typeof CONTROL_POINT_RESULTS)[number];

export interface ControlPointIndication {
  readonly requestOpcode: number;
  readonly result: ControlPointResult;
}

export function decodeControlPointIndication(bytes: Bytes): Result<ControlPointIndication> {
  const cursor = ByteCursor(bytes);
  const response = cursor.readU8("$.responseOpcode");
  if (!response.ok) return response;
  const request = cursor.readU8("$.requestOpcode");
  if (!request.ok) return request;
  const code = cursor.readU8("$.resultCode");
  if (!code.ok) return code;
  if (bytes.length !== 3) {
    return err([issue("$", "format", "control point indication must contain exactly 3 bytes")]);
  }
  if (response.value !== RESPONSE_CODE_OPCODE) {
    return err([issue("$.responseOpcode", "format", "expected response code opcode 0x80")]);
  }
  if (request.value > MAX_REQUEST_OPCODE) {
    return err([issue("$.requestOpcode", "reserved", "unknown requested control point opcode")]);
  }
  const result = CONTROL_POINT_RESULTS[code.value - 1];
  if (result === undefined)
    return err([issue("$.resultCode", "reserved", "unknown control point result code")]);
  return ok(Object.freeze({ requestOpcode: request.value, result }));
}
