export {
  FITNESS_MACHINE_SERVICE_UUID16,
  FITNESS_MACHINE_FEATURE_UUID16,
  INDOOR_BIKE_DATA_UUID16,
  SUPPORTED_POWER_RANGE_UUID16,
  FITNESS_MACHINE_CONTROL_POINT_UUID16,
  FITNESS_MACHINE_STATUS_UUID16,
  HEART_RATE_SERVICE_UUID16,
  HEART_RATE_MEASUREMENT_UUID16,
  DEVICE_INFORMATION_SERVICE_UUID16,
  BATTERY_SERVICE_UUID16,
  BATTERY_LEVEL_UUID16,
  FITNESS_MACHINE_SERVICE_UUID,
  FITNESS_MACHINE_FEATURE_UUID,
  INDOOR_BIKE_DATA_UUID,
  SUPPORTED_POWER_RANGE_UUID,
  FITNESS_MACHINE_CONTROL_POINT_UUID,
  FITNESS_MACHINE_STATUS_UUID,
  HEART_RATE_SERVICE_UUID,
  HEART_RATE_MEASUREMENT_UUID,
  DEVICE_INFORMATION_SERVICE_UUID,
  BATTERY_SERVICE_UUID,
  BATTERY_LEVEL_UUID,
  MANUFACTURER_NAME_UUID16,
  MODEL_NUMBER_UUID16,
  SERIAL_NUMBER_UUID16,
  FIRMWARE_REVISION_UUID16,
  HARDWARE_REVISION_UUID16,
  REQUEST_CONTROL_OPCODE,
  SET_TARGET_POWER_OPCODE,
  START_RESUME_OPCODE,
  STOP_PAUSE_OPCODE,
  SET_INDOOR_BIKE_SIMULATION_OPCODE,
  RESPONSE_CODE_OPCODE,
  MAX_REQUEST_OPCODE,
} from "./gatt";
export { ByteCursor, writeU8, writeS16LE } from "./cursor";
export type { Bytes } from "./cursor";
export {
  decodeIndoorBikeData,
  decodeHeartRateMeasurement,
  decodeBatteryLevel,
  decodeUtf8String,
} from "./sensors";
export type { IndoorBikeData, HeartRateMeasurement, SensorContact } from "./sensors";
export {
  CONTROL_POINT_RESULTS,
  decodeFitnessMachineFeature,
  decodeSupportedPowerRange,
  decodeFitnessMachineStatus,
  decodeControlPointIndication,
} from "./machine";
export type {
  FitnessMachineFeature,
  FitnessMachineFeatures,
  TargetSettingFeatures,
  SupportedPowerRange,
  FitnessMachineStatus,
  ControlPointResult,
  ControlPointIndication,
} from "./machine";
export {
  MIN_ROAD_GRADE_PERCENT,
  MAX_ROAD_GRADE_PERCENT,
  encodeRequestControl,
  encodeStartResume,
  encodeStop,
  encodePause,
  encodeFlatRoadSimulation,
  encodeRoadGrade,
  encodeSetTargetPower,
} from "./encoders";
export type { ControlCommand } from "./encoders";
export { createControlPointTransactionMachine } from "./transaction";
export type {
  ControlOutcome,
  Settled,
  IdleTransactionMachine,
  AwaitingTransactionMachine,
  ControlPointTransactionMachine,
} from "./transaction";
