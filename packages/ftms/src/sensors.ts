import { err, issue, ok, type Result } from "@corvanta/domain";
import { ByteCursor, trailingBytes, type Bytes } from "./cursor";

export interface IndoorBikeData {
  readonly speedKmh?: number;
  readonly averageSpeedKmh?: number;
  readonly cadenceRpm?: number;
  readonly averageCadenceRpm?: number;
  readonly totalDistanceMetres?: number;
  readonly resistanceLevel?: number;
  readonly powerWatts?: number;
  readonly averagePowerWatts?: number;
  readonly totalEnergyKcal?: number;
  readonly energyPerHourKcal?: number;
  readonly energyPerMinuteKcal?: number;
  readonly heartRateBpm?: number;
  readonly metabolicEquivalent?: number;
  readonly elapsedTimeSeconds?: number;
  readonly remainingTimeSeconds?: number;
}

type Reader = "readU8" | "readU16" | "readS16" | "readU24";

interface FieldRule {
  readonly key: keyof IndoorBikeData;
  readonly read: Reader;
  readonly scale: number;
  readonly absent?: number;
}

const BIKE_FIELDS: readonly (readonly [(flags: number) => boolean, readonly FieldRule[]])[] = [
  [(f) => (f & 0x0001) === 0, [{ key: "speedKmh", read: "readU16", scale: 0.01 }]],
  [(f) => (f & 0x0002) !== 0, [{ key: "averageSpeedKmh", read: "readU16", scale: 0.01 }]],
  [(f) => (f & 0x0004) !== 0, [{ key: "cadenceRpm", read: "readU16", scale: 0.5 }]],
  [(f) => (f & 0x0008) !== 0, [{ key: "averageCadenceRpm", read: "readU16", scale: 0.5 }]],
  [(f) => (f & 0x0010) !== 0, [{ key: "totalDistanceMetres", read: "readU24", scale: 1 }]],
  [(f) => (f & 0x0020) !== 0, [{ key: "resistanceLevel", read: "readS16", scale: 1 }]],
  [(f) => (f & 0x0040) !== 0, [{ key: "powerWatts", read: "readS16", scale: 1 }]],
  [(f) => (f & 0x0080) !== 0, [{ key: "averagePowerWatts", read: "readS16", scale: 1 }]],
  [
    (f) => (f & 0x0100) !== 0,
    [
      { key: "totalEnergyKcal", read: "readU16", scale: 1, absent: 0xffff },
      { key: "energyPerHourKcal", read: "readU16", scale: 1, absent: 0xffff },
      { key: "energyPerMinuteKcal", read: "readU8", scale: 1, absent: 0xff },
    ],
  ],
  [(f) => (f & 0x0200) !== 0, [{ key: "heartRateBpm", read: "readU8", scale: 1 }]],
  [(f) => (f & 0x0400) !== 0, [{ key: "metabolicEquivalent", read: "readU8", scale: 0.1 }]],
  [(f) => (f & 0x0800) !== 0, [{ key: "elapsedTimeSeconds", read: "readU16", scale: 1 }]],
  [(f) => (f & 0x1000) !== 0, [{ key: "remainingTimeSeconds", read: "readU16", scale: 1 }]],
];

/** Scales a raw field without binary noise (45 rpm, not 45.00000000001). */
const scaled = (raw: number, scale: number): number =>
  scale === 1 ? raw : Math.round(raw * scale * 1000) / 1000;

export function decodeIndoorBikeData(bytes: Bytes): Result<IndoorBikeData> {
  const cursor = ByteCursor(bytes);
  const flags = cursor.readU16("$.flags");
  if (!flags.ok) return flags;
  if ((flags.value & 0xe000) !== 0) {
    return err([issue("$.flags", "reserved", "reserved Indoor Bike Data flag bit is set")]);
  }
  const out: Record<string, number> = {};
  for (const [present, fields] of BIKE_FIELDS) {
    if (!present(flags.value)) continue;
    for (const field of fields) {
      const raw = cursor[field.read](`$.${field.key}`);
      if (!raw.ok) return raw;
      if (raw.value !== field.absent) out[field.key] = scaled(raw.value, field.scale);
    }
  }
  if (cursor.remaining() > 0) return trailingBytes(cursor.remaining());
  return ok(Object.freeze(out) as IndoorBikeData);
}

export type SensorContact = "contact" | "no-contact" | "not-supported";

export interface HeartRateMeasurement {
  readonly heartRateBpm: number;
  readonly sensorContact: SensorContact;
  readonly energyExpendedKilojoules?: number;
  readonly rrIntervals1024ths?: readonly number[];
}

export function decodeHeartRateMeasurement(bytes: Bytes): Result<HeartRateMeasurement> {
  const cursor = ByteCursor(bytes);
  const flags = cursor.readU8("$.flags");
  if (!flags.ok) return flags;
  const f = flags.value;
  if ((f & 0xe0) !== 0)
    return err([issue("$.flags", "reserved", "reserved Heart Rate flag bit is set")]);
  const rate =
    (f & 0x01) !== 0 ? cursor.readU16("$.heartRateBpm") : cursor.readU8("$.heartRateBpm");
  if (!rate.ok) return rate;
  const sensorContact: SensorContact =
    (f & 0x04) === 0 ? "not-supported" : (f & 0x02) !== 0 ? "contact" : "no-contact";
  const out: { -readonly [K in keyof HeartRateMeasurement]: HeartRateMeasurement[K] } = {
    heartRateBpm: rate.value,
    sensorContact,
  };
  if ((f & 0x08) !== 0) {
    const energy = cursor.readU16("$.energyExpendedKilojoules");
    if (!energy.ok) return energy;
    out.energyExpendedKilojoules = energy.value;
  }
  if ((f & 0x10) !== 0) {
    if (cursor.remaining() === 0) {
      return err([
        issue(
          "$.rrIntervals1024ths[0]",
          "truncated",
          "RR-Interval flag requires at least one interval",
        ),
      ]);
    }
    const intervals: number[] = [];
    while (cursor.remaining() > 0) {
      const interval = cursor.readU16(`$.rrIntervals1024ths[${intervals.length}]`);
      if (!interval.ok) return interval;
      intervals.push(interval.value);
    }
    out.rrIntervals1024ths = Object.freeze(intervals);
  } else if (cursor.remaining() > 0) {
    return trailingBytes(cursor.remaining());
  }
  return ok(Object.freeze(out));
}

export function decodeBatteryLevel(bytes: Bytes): Result<{ readonly level: number }> {
  const message = "Battery Level must contain exactly 1 byte";
  if (bytes.length === 0) return err([issue("$", "truncated", message)]);
  if (bytes.length > 1) return err([issue("$", "format", message)]);
  const level = bytes[0]! & 0xff;
  if (level > 100)
    return err([issue("$.level", "range", "Battery Level must be between 0 and 100")]);
  return ok(Object.freeze({ level }));
}

/** Strict UTF-8 (RFC 3629); NUL bytes are kept. */
export function decodeUtf8String(bytes: Bytes): Result<string> {
  const fault = (index: number, message: string) =>
    err<string>([issue(`$[${index}]`, "format", message)]);
  const codePoints: number[] = [];
  let i = 0;
  while (i < bytes.length) {
    const lead = bytes[i]! & 0xff;
    let length: number;
    let lo = 0x80;
    let hi = 0xbf;
    if (lead <= 0x7f) length = 1;
    else if (lead >= 0xc2 && lead <= 0xdf) length = 2;
    else if (lead >= 0xe0 && lead <= 0xef) length = 3;
    else if (lead >= 0xf0 && lead <= 0xf4) length = 4;
    else return fault(i, "invalid UTF-8 leading byte");
    if (lead === 0xe0) lo = 0xa0;
    else if (lead === 0xed) hi = 0x9f;
    else if (lead === 0xf0) lo = 0x90;
    else if (lead === 0xf4) hi = 0x8f;
    let cp = length === 1 ? lead : lead & (0xff >> (length + 1));
    for (let k = 1; k < length; k++) {
      if (i + k >= bytes.length) return fault(i, "UTF-8 sequence is truncated");
      const b = bytes[i + k]! & 0xff;
      const [min, max] = k === 1 ? [lo, hi] : [0x80, 0xbf];
      if (b < min || b > max) return fault(i + k, "invalid UTF-8 continuation byte");
      cp = (cp << 6) | (b & 0x3f);
    }
    codePoints.push(cp);
    i += length;
  }
  let text = "";
  for (let k = 0; k < codePoints.length; k += 4096)
    text += String.fromCodePoint(...codePoints.slice(k, k + 4096));
  return ok(text);
}
