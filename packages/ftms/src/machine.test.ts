import { describe, expect, it } from "vitest";
import {
  decodeControlPointIndication,
  decodeFitnessMachineFeature,
  decodeFitnessMachineStatus,
  decodeSupportedPowerRange,
} from "./machine";
import { fault } from "./testing/fault";

describe("decodeFitnessMachineFeature", () => {
  it("names the bits the application acts on", () => {
    const result = decodeFitnessMachineFeature([0x02, 0x40, 0x00, 0x00, 0x08, 0x20, 0x00, 0x00]);
    expect(result.ok).toBe(true);
    if (!result.ok) return;
    const { fitnessMachineFeatures: f, targetSettingFeatures: t } = result.value;
    expect(f.rawBits).toBe(0x4002);
    expect([f.cadenceSupported, f.powerMeasurementSupported, f.averageSpeedSupported]).toEqual([
      true,
      true,
      false,
    ]);
    expect(t.rawBits).toBe(0x2008);
    expect([
      t.powerTargetSettingSupported,
      t.indoorBikeSimulationParametersSupported,
      t.spinDownControlSupported,
    ]).toEqual([true, true, false]);
  });

  it.each<[number[], unknown]>([
    [
      [1, 2, 3, 4, 5, 6, 7],
      fault("$.targetSettingFeatures", "truncated", "expected 4 byte(s), found 3"),
    ],
    [
      [1, 2, 3, 4, 5, 6, 7, 8, 9],
      fault("$", "format", "Fitness Machine Feature must be exactly 8 bytes"),
    ],
  ])("refuses %j", (bytes, result) => {
    expect(decodeFitnessMachineFeature(bytes)).toEqual(result);
  });
});

describe("decodeSupportedPowerRange", () => {
  it.each<[number[], unknown]>([
    [
      [0xf6, 0xff, 0xd0, 0x07, 0x05, 0x00],
      { ok: true, value: { minimumWatts: -10, maximumWatts: 2000, minimumIncrementWatts: 5 } },
    ],
    [
      [0x64, 0x00, 0x32, 0x00, 0x01, 0x00],
      { ok: true, value: { minimumWatts: 100, maximumWatts: 50, minimumIncrementWatts: 1 } },
    ],
    [[0x00, 0x00, 0xd0], fault("$.maximumWatts", "truncated", "expected 2 byte(s), found 1")],
    [[0, 0, 0, 0, 0, 0, 0], fault("$", "format", "Supported Power Range must be exactly 6 bytes")],
  ])("%j", (bytes, result) => {
    expect(decodeSupportedPowerRange(bytes)).toEqual(result);
  });
});

describe("decodeFitnessMachineStatus", () => {
  it.each<[number[], unknown]>([
    [[0x01], { ok: true, value: { kind: "reset" } }],
    [[0x02], { ok: true, value: { kind: "stopped-paused-by-user" } }],
    [[0x02, 0x01], { ok: true, value: { kind: "stopped-paused-by-user", action: "stop" } }],
    [[0x02, 0x02], { ok: true, value: { kind: "stopped-paused-by-user", action: "pause" } }],
    [[0x03], { ok: true, value: { kind: "stopped-by-safety-key" } }],
    [[0x04], { ok: true, value: { kind: "started-resumed-by-user" } }],
    [[0x08, 0x2c, 0x01], { ok: true, value: { kind: "target-power-changed", targetWatts: 300 } }],
    [[0xff], { ok: true, value: { kind: "control-permission-lost" } }],
    [[0x10, 0x01], { ok: true, value: { kind: "other", opcode: 0x10, payload: [1] } }],
    [[0x16, 0x01, 0x02], { ok: true, value: { kind: "unknown", opcode: 0x16, payload: [1, 2] } }],
    [[0x02, 0x03], fault("$.action", "reserved", "unknown stop/pause control information")],
    [
      [0x02, 0x01, 0x00],
      fault("$", "format", "stop/pause machine status has at most one parameter"),
    ],
    [[0xff, 0x00], fault("$", "format", "machine status opcode does not accept a payload")],
    [[0x08, 0x2c], fault("$.targetWatts", "truncated", "expected 2 byte(s), found 1")],
    [
      [0x08, 0x2c, 0x01, 0x00],
      fault("$", "format", "target power machine status must be exactly 3 bytes"),
    ],
    [[], fault("$.opcode", "truncated", "expected 1 byte(s), found 0")],
  ])("%j", (bytes, result) => {
    expect(decodeFitnessMachineStatus(bytes)).toEqual(result);
  });
});

describe("decodeControlPointIndication", () => {
  it.each<[number[], unknown]>([
    [[0x80, 0x05, 0x01], { ok: true, value: { requestOpcode: 5, result: "success" } }],
    [
      [0x80, 0x00, 0x05],
      { ok: true, value: { requestOpcode: 0, result: "control-not-permitted" } },
    ],
    [[0x80, 0x14, 0x03], { ok: true, value: { requestOpcode: 20, result: "invalid-parameter" } }],
    [
      [0x80, 0x05, 0x01, 0x00],
      fault("$", "format", "control point indication must contain exactly 3 bytes"),
    ],
    [[0x80, 0x05], fault("$.resultCode", "truncated", "expected 1 byte(s), found 0")],
    [[0x81, 0x05, 0x01], fault("$.responseOpcode", "format", "expected response code opcode 0x80")],
    [
      [0x80, 0x16, 0x01],
      fault("$.requestOpcode", "reserved", "unknown requested control point opcode"),
    ],
    [[0x80, 0x05, 0x00], fault("$.resultCode", "reserved", "unknown control point result code")],
    [[0x80, 0x05, 0x06], fault("$.resultCode", "reserved", "unknown control point result code")],
  ])("%j", (bytes, result) => {
    expect(decodeControlPointIndication(bytes)).toEqual(result);
  });
});
