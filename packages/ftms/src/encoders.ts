import { err, issue, ok, type Result } from "@corvanta/domain";
import { writeS16LE } from "./cursor";
import {
  REQUEST_CONTROL_OPCODE,
  SET_INDOOR_BIKE_SIMULATION_OPCODE,
  SET_TARGET_POWER_OPCODE,
  START_RESUME_OPCODE,
  STOP_PAUSE_OPCODE,
} from "./gatt";
import type { SupportedPowerRange } from "./machine";

export interface ControlCommand {
  readonly bytes: Uint8Array;
  readonly opcode: number;
}

export const encodeRequestControl = (): Uint8Array => Uint8Array.of(REQUEST_CONTROL_OPCODE);
export const encodeStartResume = (): Uint8Array => Uint8Array.of(START_RESUME_OPCODE);
export const encodeStop = (): Uint8Array => Uint8Array.of(STOP_PAUSE_OPCODE, 0x01);
export const encodePause = (): Uint8Array => Uint8Array.of(STOP_PAUSE_OPCODE, 0x02);

const ROLLING_RESISTANCE = 0x28;
const WIND_RESISTANCE = 0x33;

function simulation(gradeHundredths: number): Uint8Array {
  const grade = writeS16LE(gradeHundredths);
  return Uint8Array.of(
    SET_INDOOR_BIKE_SIMULATION_OPCODE,
    0,
    0,
    grade[0]!,
    grade[1]!,
    ROLLING_RESISTANCE,
    WIND_RESISTANCE,
  );
}

export const encodeFlatRoadSimulation = (): Uint8Array => simulation(0);

export const MIN_ROAD_GRADE_PERCENT = -4;
export const MAX_ROAD_GRADE_PERCENT = 6;

/** Simulation bytes for a road grade in percent, or null outside -4..6 %. */
export function encodeRoadGrade(gradePercent: number): Uint8Array | null {
  if (!Number.isFinite(gradePercent)) return null;
  if (gradePercent < MIN_ROAD_GRADE_PERCENT || gradePercent > MAX_ROAD_GRADE_PERCENT) return null;
  return simulation(Math.floor(Math.round(gradePercent * 1e6) / 1e4 + 0.5));
}

const INT16_MIN = -32768;
const INT16_MAX = 32767;

/**
 * Set Target Power bytes; a target the range cannot take fails, it is never clamped. A trainer may
 * report a negative minimum, but the host lets only targets from 0 W through to the control point.
 */
export function encodeSetTargetPower(
  watts: number,
  range: SupportedPowerRange,
): Result<Uint8Array> {
  if (!Number.isInteger(watts)) {
    return err([issue("$.watts", "format", "target power must be an integer number of watts")]);
  }
  const { minimumWatts, maximumWatts, minimumIncrementWatts } = range;
  if (
    ![minimumWatts, maximumWatts, minimumIncrementWatts].every(Number.isInteger) ||
    minimumWatts > maximumWatts ||
    minimumIncrementWatts < 0 ||
    minimumWatts < INT16_MIN ||
    maximumWatts > INT16_MAX
  ) {
    return err([issue("$.range", "range", "supported power range is inconsistent")]);
  }
  if (watts < Math.max(minimumWatts, 0) || watts > maximumWatts) {
    return err([issue("$.watts", "range", "target power is outside the supported range")]);
  }
  if (minimumIncrementWatts > 0 && (watts - minimumWatts) % minimumIncrementWatts !== 0) {
    return err([
      issue("$.watts", "range", "target power does not align to the supported increment"),
    ]);
  }
  const value = writeS16LE(watts);
  return ok(Uint8Array.of(SET_TARGET_POWER_OPCODE, value[0]!, value[1]!));
}
