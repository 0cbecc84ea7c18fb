import { instantMs, rideIdParser } from "@corvanta/domain";
import type { RideFitFiles } from "../../finalizer/index";
import type { LocalRide } from "../../rider/schemas";
import type { InterfaceLocale, StringTable } from "../../strings/index";
import { ABSENT_FIGURE, formatClock, formatRideStart } from "../../theme/index";

/** What the results route found for a ride id. */
export type RideResultsLoad =
  | { readonly kind: "missing" }
  | { readonly kind: "unreadable" }
  | { readonly kind: "ready"; readonly ride: LocalRide; readonly fitUri: string | null };

/** The finalizer's reads the results route needs. */
export interface RideResultsSource {
  findRide(rideId: string): Promise<LocalRide | null>;
  readonly fitFiles: Pick<RideFitFiles, "status" | "uri">;
}

/** Loads a ride and its FIT location (null unless the file is intact); a store that throws is "unreadable". */
export async function loadRideResults(
  source: RideResultsSource,
  rideId: string,
): Promise<RideResultsLoad> {
  if (!rideIdParser(rideId, "$").ok) return { kind: "missing" };
  try {
    const ride = await source.findRide(rideId);
    if (ride === null) return { kind: "missing" };
    const status = await source.fitFiles.status(ride).catch(() => "unreadable" as const);
    return { kind: "ready", ride, fitUri: status === "intact" ? source.fitFiles.uri(ride) : null };
  } catch {
    return { kind: "unreadable" };
  }
}

/** Where the results were opened from. */
export type ResultsOrigin = "cockpit" | "preflight" | "history";

/** How the results route behaves for its origin. */
export interface ResultsOriginPolicy {
  readonly returnsBelow: boolean;
  readonly interceptsBack: boolean;
  readonly canDelete: boolean;
}

/** Parses the `from` parameter; anything else counts as the cockpit, the origin that leaves nothing below. */
export function parseResultsOrigin(from: string | undefined): ResultsOrigin {
  return from === "preflight" || from === "history" ? from : "cockpit";
}

/** Done returns below from preflight and history; the cockpit's back goes to the library; only history deletes. */
export function resultsOriginPolicy(from: ResultsOrigin): ResultsOriginPolicy {
  return {
    returnsBelow: from === "preflight" || from === "history",
    interceptsBack: from === "cockpit",
    canDelete: from === "history",
  };
}

/** The keys of the results figures, in display order. */
export type ResultTileKey =
  | "averagePower"
  | "normalizedPower"
  | "peak"
  | "intensityFactor"
  | "tss"
  | "kilojoules"
  | "averageHeartRate"
  | "maxHeartRate"
  | "averageCadence"
  | "maxCadence";

/** One results figure; an absent value is the absent figure, spoken as "no data". */
export interface ResultTile {
  readonly key: ResultTileKey;
  readonly label: string;
  readonly value: string;
  readonly spokenValue: string;
}

/** What the results screen shows of a ride. */
export interface ResultsView {
  readonly title: string;
  readonly startedAt: string;
  readonly outcome: string;
  readonly completed: boolean;
  readonly activeTime: string;
  readonly completion: string;
  readonly completionPercent: number;
  readonly ftpUsed: string;
  readonly tiles: readonly ResultTile[];
  readonly ftpSuggestion: string | null;
}

const present = (value: number | null): value is number => value !== null && Number.isFinite(value);

function tile(
  strings: StringTable,
  key: ResultTileKey,
  label: string,
  value: number | null,
  text: (value: number) => string,
): ResultTile {
  if (!present(value)) {
    return { key, label, value: ABSENT_FIGURE, spokenValue: strings.results.noData };
  }
  const shown = text(value);
  return { key, label, value: shown, spokenValue: shown };
}

/** Completion in whole percent; a ride ended early never reaches 100. */
export function completionPercent(ride: Pick<LocalRide, "outcome" | "completionRatio">): number {
  const cap = ride.outcome === "completed" ? 100 : 99;
  return Math.max(0, Math.min(cap, Math.round(100 * ride.completionRatio)));
}

/** The results view of a ride; `name` is the workout's name, null when unknown. */
export function resultsView(
  ride: LocalRide,
  strings: StringTable,
  name: string | null,
  locale: InterfaceLocale,
  timeZone?: string,
): ResultsView {
  const r = strings.results;
  const watts = (n: number) => strings.units.watts(Math.round(n));
  const bpm = (n: number) => strings.units.beatsPerMinute(Math.round(n));
  const rpm = (n: number) => strings.units.revolutionsPerMinute(Math.round(n));
  const tiles: ResultTile[] = [
    tile(strings, "averagePower", r.averagePower, ride.averagePowerWatts, watts),
    tile(strings, "normalizedPower", r.normalizedPower, ride.normalizedPowerWatts, watts),
    tile(strings, "peak", strings.labels.peak, ride.maxPowerWatts, watts),
    tile(strings, "intensityFactor", strings.labels.intensityFactor, ride.intensityFactor, (n) =>
      n.toFixed(2),
    ),
    tile(strings, "tss", strings.labels.tss, ride.tss, (n) => String(Math.round(n))),
    tile(
      strings,
      "kilojoules",
      strings.labels.kilojoules,
      present(ride.averagePowerWatts) ? ride.kilojoules : null,
      (n) => String(Math.round(n)),
    ),
  ];
  if (present(ride.averageHeartRateBpm)) {
    tiles.push(
      tile(strings, "averageHeartRate", r.averageHeartRate, ride.averageHeartRateBpm, bpm),
      tile(strings, "maxHeartRate", r.maxHeartRate, ride.maxHeartRateBpm, bpm),
    );
  }
  if (present(ride.averageCadenceRpm)) {
    tiles.push(
      tile(strings, "averageCadence", r.averageCadence, ride.averageCadenceRpm, rpm),
      tile(strings, "maxCadence", r.maxCadence, ride.maxCadenceRpm, rpm),
    );
  }
  const percent = completionPercent(ride);
  return {
    title: name ?? r.workoutFallback,
    startedAt: formatRideStart(instantMs(ride.startedAt), locale, timeZone),
    outcome: r.outcomes[ride.outcome],
    completed: ride.outcome === "completed",
    activeTime: formatClock(ride.activeSeconds),
    completion: r.completion(percent),
    completionPercent: percent,
    ftpUsed: `${strings.labels.ftpUsed}: ${strings.units.watts(ride.ftpWatts)}`,
    tiles,
    ftpSuggestion:
      ride.ftpSuggestion === null
        ? null
        : r.ftpSuggestion(strings.units.watts(ride.ftpSuggestion.watts)),
  };
}

const BODY_KEYS: ReadonlySet<ResultTileKey> = new Set([
  "averageHeartRate",
  "maxHeartRate",
  "averageCadence",
  "maxCadence",
]);

/** Without any power figure only the heart-rate and cadence tiles are shown, after the no-power text. */
export function resultFigures(tiles: readonly ResultTile[]): {
  readonly noPower: boolean;
  readonly figures: readonly ResultTile[];
} {
  const noPower = tiles.every((t) => BODY_KEYS.has(t.key) || t.value === ABSENT_FIGURE);
  return { noPower, figures: noPower ? tiles.filter((t) => BODY_KEYS.has(t.key)) : tiles };
}
