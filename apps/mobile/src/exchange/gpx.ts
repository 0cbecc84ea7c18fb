import { block, type IntervalBlock } from "./blocks";
import { fail, guard } from "./errors";
import { elementText, indexBefore, isBlank, nextTag, openingTags } from "./markup";
import { coordinate, strictDecimal } from "./numbers";

/** A track point: cumulative metres along the track and elevation in metres. */
export interface ElevationPoint {
  readonly m: number;
  readonly alt: number;
}

/** One block of a route workout with the road grade it stands for. */
export interface RouteBlock {
  readonly grade: number;
  readonly block: IntervalBlock;
}

const EARTH_DIAMETER_M = 12_742_000;
const MAX_POINTS = 80_000;
const MIN_TRACK_M = 100;
const RAD = Math.PI / 180;

/** The value of attribute `name` in a tag's attribute text: quoted, blanks allowed around "=". */
function attribute(attributes: string, name: string): string | null {
  let i = 0;
  const n = attributes.length;
  while (i < n) {
    while (i < n && (isBlank(attributes.charCodeAt(i)) || attributes.charCodeAt(i) === 47)) i += 1;
    const nameStart = i;
    while (i < n && !isBlank(attributes.charCodeAt(i)) && attributes[i] !== "=") i += 1;
    const found = attributes.slice(nameStart, i);
    while (i < n && isBlank(attributes.charCodeAt(i))) i += 1;
    if (attributes[i] !== "=") {
      if (i === nameStart) i += 1;
      continue;
    }
    i += 1;
    while (i < n && isBlank(attributes.charCodeAt(i))) i += 1;
    const quote = attributes[i];
    if (quote !== '"' && quote !== "'") return found === name ? "" : null;
    const close = attributes.indexOf(quote, i + 1);
    if (close < 0) return null;
    if (found === name) return attributes.slice(i + 1, close);
    i = close + 1;
  }
  return null;
}

function haversine(a: { lat: number; lon: number }, b: { lat: number; lon: number }): number {
  const dLat = (b.lat - a.lat) * RAD;
  const dLon = (b.lon - a.lon) * RAD;
  const h =
    Math.sin(dLat / 2) ** 2 +
    Math.cos(a.lat * RAD) * Math.cos(b.lat * RAD) * Math.sin(dLon / 2) ** 2;
  return EARTH_DIAMETER_M * Math.asin(Math.sqrt(Math.min(1, h)));
}

/** The track points of a GPX text with their distance along the track; fails "File", "Point" or "Track". */
export function elevation(gpxText: string): ElevationPoint[] {
  const text = guard(gpxText);
  const starts = openingTags(text, "trkpt").map((tag) => tag.start);
  const points: ElevationPoint[] = [];
  let previous: { lat: number; lon: number } | null = null;
  let metres = 0;
  for (let k = 0; k < starts.length; k += 1) {
    const start = starts[k] as number;
    const end = starts[k + 1] ?? text.length;
    const close = indexBefore(text, ">", start, end);
    if (close < 0) fail("Point");
    const attributes = text.slice(start + 1, close);
    const lat = coordinate(attribute(attributes, "lat") ?? "");
    const lon = coordinate(attribute(attributes, "lon") ?? "");
    const eleTag = nextTag(text, "ele", start, false, end);
    const eleText = eleTag === null ? null : elementText(text, eleTag, end);
    const alt = eleText === null ? Number.NaN : strictDecimal(eleText.trim());
    if (
      !Number.isFinite(lat) ||
      !Number.isFinite(lon) ||
      !Number.isFinite(alt) ||
      Math.abs(lat) > 90 ||
      Math.abs(lon) > 180 ||
      Math.abs(alt) > 10_000
    ) {
      fail("Point");
    }
    const here = { lat, lon };
    if (previous !== null) metres += haversine(previous, here);
    points.push({ m: metres, alt });
    previous = nextTag(text, "trkseg", start, true, end) === null ? here : null;
  }
  if (points.length > MAX_POINTS || metres < MIN_TRACK_M) fail("Track");
  return points;
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** Altitudes at increasing distances, interpolated between the surrounding points. */
function altitudeScan(points: readonly ElevationPoint[]): (distance: number) => number {
  let j = 0;
  return (distance) => {
    while (j < points.length - 1 && (points[j] as ElevationPoint).m < distance) j += 1;
    const at = points[j] as ElevationPoint;
    if (j === 0 || at.m <= distance) return at.alt;
    const before = points[j - 1] as ElevationPoint;
    const span = at.m - before.m;
    return span <= 0
      ? before.alt
      : before.alt + ((at.alt - before.alt) * (distance - before.m)) / span;
  };
}

/**
 * Blocks of 45–115 % of FTP following the road grade over a section (percent of the track from
 * `fromPercent` to `toPercent`), lasting `minutes` in all; fails "Range".
 */
export function routeProfile(
  points: readonly ElevationPoint[],
  minutes: number,
  fromPercent = 0,
  toPercent = 100,
): RouteBlock[] {
  const total = points.at(-1)?.m ?? Number.NaN;
  const section = (total * (toPercent - fromPercent)) / 100;
  if (
    !Number.isFinite(fromPercent) ||
    !Number.isFinite(toPercent) ||
    !(section >= 100) ||
    fromPercent < 0 ||
    toPercent > 100 ||
    !Number.isInteger(minutes) ||
    minutes < 5 ||
    minutes > 360
  ) {
    fail("Range");
  }
  const n = Math.max(1, Math.min(90, Math.floor(section / 100), 2 * minutes));
  const length = section / n;
  const start = (total * fromPercent) / 100;
  const each = (60 * minutes) / n;
  const altitude = altitudeScan(points);
  let before = altitude(start);
  const blocks: RouteBlock[] = [];
  for (let k = 0; k < n; k += 1) {
    const after = altitude(start + length * (k + 1));
    const grade = (100 * (after - before)) / length;
    before = after;
    const power = Math.round(clamp(65 + 5 * grade, 45, 115));
    const seconds = Math.round(each * (k + 1)) - Math.round(each * k);
    blocks.push({
      grade: clamp(Math.round(grade * 100) / 100, -4, 6),
      block: block(seconds, power),
    });
  }
  return blocks;
}

/** The interval blocks of `routeProfile` without their grades. */
export function routeBlocks(
  points: readonly ElevationPoint[],
  minutes: number,
  fromPercent = 0,
  toPercent = 100,
): IntervalBlock[] {
  return routeProfile(points, minutes, fromPercent, toPercent).map((route) => route.block);
}
