import { integer, narrowed } from "../result/validators";

export const FTP_ZONE_BOUNDARIES = Object.freeze({
  zone1UpperExclusive: 55,
  zone2UpperInclusive: 75,
  zone3UpperInclusive: 90,
  zone4UpperInclusive: 105,
  zone5UpperInclusive: 120,
  zone6UpperInclusive: 150,
});

export type ZoneSeconds = readonly [number, number, number, number, number, number, number];

/** Zone index 0..6 (zones 1 to 7) of a percent of FTP. */
export function ftpZoneIndex(percent: number): number {
  const b = FTP_ZONE_BOUNDARIES;
  if (percent < b.zone1UpperExclusive) return 0;
  if (percent <= b.zone2UpperInclusive) return 1;
  if (percent <= b.zone3UpperInclusive) return 2;
  if (percent <= b.zone4UpperInclusive) return 3;
  if (percent <= b.zone5UpperInclusive) return 4;
  if (percent <= b.zone6UpperInclusive) return 5;
  return 6;
}

export function immutableZoneSeconds(list: readonly number[]): ZoneSeconds {
  return Object.freeze(Array.from({ length: 7 }, (_, i) => list[i] ?? 0)) as unknown as ZoneSeconds;
}

export const zoneFocusParser = narrowed(
  integer,
  (value) => value >= 1 && value <= 7,
  "range",
  "expected a zone focus from 1 to 7",
);
