import fc from "fast-check";
import { describe, expect, it } from "vitest";
import {
  decodeBatteryLevel,
  decodeHeartRateMeasurement,
  decodeIndoorBikeData,
  decodeUtf8String,
} from "./sensors";
import { ByteCursor, writeS16LE } from "./cursor";
import { fault } from "./testing/fault";

describe("ByteCursor", () => {
  it("reads little-endian fields and stays put on a short read", () => {
    const c = ByteCursor([0x01, 0xff, 0xff, 0x10, 0x27, 0x00]);
    expect(c.readU8("$.a")).toEqual({ ok: true, value: 1 });
    expect(c.readS16("$.b")).toEqual({ ok: true, value: -1 });
    expect(c.readU32("$.c")).toEqual(fault("$.c", "truncated", "expected 4 byte(s), found 3"));
    expect(c.remaining()).toBe(3);
    expect(c.readU24("$.d")).toEqual({ ok: true, value: 10000 });
  });

  it("writes signed 16-bit values", () => {
    expect(Array.from(writeS16LE(-250))).toEqual([0x06, 0xff]);
    expect(Array.from(writeS16LE(200))).toEqual([0xc8, 0x00]);
  });
});

describe("decodeIndoorBikeData", () => {
  it.each<[string, number[], unknown]>([
    [
      "speed, cadence and power",
      [0x44, 0x00, 0x10, 0x27, 0x5a, 0x00, 0xc8, 0x00],
      { speedKmh: 100, cadenceRpm: 45, powerWatts: 200 },
    ],
    ["More Data alone", [0x01, 0x00], {}],
    ["negative power", [0x41, 0x00, 0xf6, 0xff], { powerWatts: -10 }],
    ["energy not available", [0x01, 0x01, 0xff, 0xff, 0xff, 0xff, 0xff], {}],
    [
      "energy present",
      [0x01, 0x01, 0x0a, 0x00, 0xff, 0xff, 0x03],
      { totalEnergyKcal: 10, energyPerMinuteKcal: 3 },
    ],
    [
      "every other field",
      [
        0xff, 0x1e, 0x64, 0x00, 0x03, 0x00, 0x07, 0x00, 0x01, 0x02, 0x03, 0xfe, 0xff, 0x96, 0x00,
        0x8c, 0x00, 0x42, 0x0f, 0x3c, 0x00, 0x78, 0x00,
      ],
      {
        averageSpeedKmh: 1,
        cadenceRpm: 1.5,
        averageCadenceRpm: 3.5,
        totalDistanceMetres: 0x030201,
        resistanceLevel: -2,
        averagePowerWatts: 140,
        heartRateBpm: 0x42,
        metabolicEquivalent: 1.5,
        elapsedTimeSeconds: 60,
        remainingTimeSeconds: 120,
        powerWatts: 150,
      },
    ],
  ])("%s", (_, bytes, value) => {
    expect(decodeIndoorBikeData(bytes)).toEqual({ ok: true, value });
  });

  it.each<[string, number[], unknown]>([
    ["empty", [], fault("$.flags", "truncated", "expected 2 byte(s), found 0")],
    [
      "reserved bit 13",
      [0x01, 0x20],
      fault("$.flags", "reserved", "reserved Indoor Bike Data flag bit is set"),
    ],
    [
      "short power",
      [0x41, 0x00, 0xc8],
      fault("$.powerWatts", "truncated", "expected 2 byte(s), found 1"),
    ],
    [
      "trailing bytes",
      [0x01, 0x00, 0x01, 0x02],
      fault("$", "format", "expected payload to end, found 2 trailing byte(s)"),
    ],
  ])("refuses %s", (_, bytes, result) => {
    expect(decodeIndoorBikeData(bytes)).toEqual(result);
  });
});

describe("decodeHeartRateMeasurement", () => {
  it.each<[number[], unknown]>([
    [[0x00, 0x48], { heartRateBpm: 72, sensorContact: "not-supported" }],
    [[0x00, 0x00], { heartRateBpm: 0, sensorContact: "not-supported" }],
    [[0x07, 0x2c, 0x01], { heartRateBpm: 300, sensorContact: "contact" }],
    [[0x04, 0x48], { heartRateBpm: 72, sensorContact: "no-contact" }],
    [
      [0x18, 0x48, 0x10, 0x00, 0x00, 0x04, 0x01, 0x04],
      {
        heartRateBpm: 72,
        sensorContact: "not-supported",
        energyExpendedKilojoules: 16,
        rrIntervals1024ths: [1024, 1025],
      },
    ],
  ])("%j", (bytes, value) => {
    expect(decodeHeartRateMeasurement(bytes)).toEqual({ ok: true, value });
  });

  it.each<[number[], unknown]>([
    [
      [0x10, 0x48],
      fault(
        "$.rrIntervals1024ths[0]",
        "truncated",
        "RR-Interval flag requires at least one interval",
      ),
    ],
    [
      [0x10, 0x48, 0x00, 0x04, 0x01],
      fault("$.rrIntervals1024ths[1]", "truncated", "expected 2 byte(s), found 1"),
    ],
    [[0x20, 0x48], fault("$.flags", "reserved", "reserved Heart Rate flag bit is set")],
    [[0x01, 0x48], fault("$.heartRateBpm", "truncated", "expected 2 byte(s), found 1")],
    [[0x00, 0x48, 0x00], fault("$", "format", "expected payload to end, found 1 trailing byte(s)")],
  ])("refuses %j", (bytes, result) => {
    expect(decodeHeartRateMeasurement(bytes)).toEqual(result);
  });
});

describe("decodeBatteryLevel", () => {
  it.each<[number[], unknown]>([
    [[100], { ok: true, value: { level: 100 } }],
    [[], fault("$", "truncated", "Battery Level must contain exactly 1 byte")],
    [[1, 2], fault("$", "format", "Battery Level must contain exactly 1 byte")],
    [[101], fault("$.level", "range", "Battery Level must be between 0 and 100")],
  ])("%j", (bytes, result) => {
    expect(decodeBatteryLevel(bytes)).toEqual(result);
  });
});

describe("decodeUtf8String", () => {
  it.each<[number[], unknown]>([
    [[0x41, 0x00, 0x42], { ok: true, value: "A\0B" }],
    [[0xf0, 0x9f, 0x9a, 0xb4], { ok: true, value: "\u{1f6b4}" }],
    [[0x80], fault("$[0]", "format", "invalid UTF-8 leading byte")],
    [[0x41, 0xc0, 0x80], fault("$[1]", "format", "invalid UTF-8 leading byte")],
    [[0x41, 0xe2, 0x82], fault("$[1]", "format", "UTF-8 sequence is truncated")],
    [[0xe0, 0x80, 0x80], fault("$[1]", "format", "invalid UTF-8 continuation byte")],
    [[0xed, 0xa0, 0x80], fault("$[1]", "format", "invalid UTF-8 continuation byte")],
    [[0xf4, 0x90, 0x80, 0x80], fault("$[1]", "format", "invalid UTF-8 continuation byte")],
    [[0xe2, 0x82, 0x41], fault("$[2]", "format", "invalid UTF-8 continuation byte")],
  ])("%j", (bytes, result) => {
    expect(decodeUtf8String(bytes)).toEqual(result);
  });

  it("agrees with a fatal TextDecoder on random bytes", () => {
    const decoder = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true });
    const nearUtf8 = fc.array(
      fc.oneof(
        fc.integer({ min: 0, max: 255 }),
        fc.integer({ min: 0x80, max: 0xbf }),
        fc.constantFrom(0xe0, 0xed, 0xf0, 0xf4),
      ),
      { maxLength: 24 },
    );
    fc.assert(
      fc.property(
        fc.oneof(
          nearUtf8,
          fc.string({ unit: "binary" }).map((s) => Array.from(new TextEncoder().encode(s))),
        ),
        (bytes) => {
          let expected: string | null;
          try {
            expected = decoder.decode(Uint8Array.from(bytes));
          } catch {
            expected = null;
          }
          const result = decodeUtf8String(bytes);
          expect(result.ok ? result.value : null).toBe(expected);
        },
      ),
      { numRuns: 2000 },
    );
  });
});
