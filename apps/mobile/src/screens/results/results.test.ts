// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { LocalRide } from "../../rider/schemas";
import { getStrings } from "../../strings/index";
import { localRide, rideIdOf } from "../testing";
import {
  loadRideResults,
  parseResultsOrigin,
  resultFigures,
  resultsOriginPolicy,
  resultsView,
  type RideResultsSource,
} from "./view";

const en = getStrings("en");
const view = (ride: LocalRide, name: string | null = "Sweet spot") =>
  resultsView(ride, en, name, "en", "UTC");

describe("results view", () => {
  it.each([
    ["completed", { outcome: "completed", completionRatio: 1 }, 100],
    ["ended early at 99.6 %", { outcome: "ended_early", completionRatio: 0.996 }, 99],
    ["ended early at 42.4 %", { outcome: "ended_early", completionRatio: 0.424 }, 42],
  ] as const)("completion of a ride %s", (_, change, percent) => {
    const shown = view(localRide(change));
    expect(shown.completionPercent).toBe(percent);
    expect(shown.completion).toBe(en.results.completion(percent));
  });

  it("lists power tiles, then cadence, rounded, and says who rode it", () => {
    const shown = view(localRide({ ftpSuggestion: { watts: 262, ruleVersion: 1 } }));
    expect(shown.tiles.map((t) => [t.key, t.value])).toEqual([
      ["averagePower", "200\u00A0W"],
      ["normalizedPower", "211\u00A0W"],
      ["peak", "400\u00A0W"],
      ["intensityFactor", "0.84"],
      ["tss", "71"],
      ["kilojoules", "720"],
      ["averageCadence", "90\u00A0rpm"],
      ["maxCadence", "110\u00A0rpm"],
    ]);
    expect(shown).toMatchObject({
      title: "Sweet spot",
      outcome: "Completed",
      activeTime: "1:00:00",
      ftpUsed: "FTP used: 250\u00A0W",
      startedAt: "Dec 27, 2026, 10:00 AM",
    });
    expect(shown.ftpSuggestion).toContain("262");
  });

  it("falls back to the free-ride title and speaks an absent figure as no data", () => {
    const shown = view(localRide({ normalizedPowerWatts: null }), null);
    expect(shown.title).toBe(en.results.workoutFallback);
    expect(shown.tiles[1]).toMatchObject({ value: "—", spokenValue: en.results.noData });
    expect(shown.ftpSuggestion).toBeNull();
  });

  const noPower: Partial<LocalRide> = {
    averagePowerWatts: null,
    normalizedPowerWatts: null,
    maxPowerWatts: null,
    intensityFactor: null,
    tss: null,
    kilojoules: 0,
  };
  it.each([
    [
      "with power",
      {},
      false,
      [
        "averagePower",
        "normalizedPower",
        "peak",
        "intensityFactor",
        "tss",
        "kilojoules",
        "averageCadence",
        "maxCadence",
      ],
    ],
    [
      "without power",
      { ...noPower, averageHeartRateBpm: 140, maxHeartRateBpm: 170 },
      true,
      ["averageHeartRate", "maxHeartRate", "averageCadence", "maxCadence"],
    ],
    [
      "without power, heart rate or cadence",
      { ...noPower, averageCadenceRpm: null, maxCadenceRpm: null },
      true,
      [],
    ],
  ] as const)("figures %s", (_, change, noPowerShown, keys) => {
    const figures = resultFigures(view(localRide(change)).tiles);
    expect(figures.noPower).toBe(noPowerShown);
    expect(figures.figures.map((t) => t.key)).toEqual(keys);
  });

  it("sets each origin's back, done and delete", () => {
    expect(
      (["cockpit", "preflight", "history"] as const).map((from) => resultsOriginPolicy(from)),
    ).toEqual([
      { returnsBelow: false, interceptsBack: true, canDelete: false },
      { returnsBelow: true, interceptsBack: false, canDelete: false },
      { returnsBelow: true, interceptsBack: false, canDelete: true },
    ]);
    expect([
      parseResultsOrigin("history"),
      parseResultsOrigin("elsewhere"),
      parseResultsOrigin(undefined),
    ]).toEqual(["history", "cockpit", "cockpit"]);
  });
});

describe("loading results", () => {
  const ride = localRide();
  const source = (
    find: (id: string) => Promise<LocalRide | null>,
    status: () => Promise<"intact" | "altered" | "missing" | "unreadable"> = async () => "intact",
  ): RideResultsSource => ({
    findRide: find,
    fitFiles: { status, uri: (r) => `file:///fit/${r.rideId}.fit` },
  });

  it.each([
    ["not a ride id", "../etc/passwd", source(async () => ride), { kind: "missing" }],
    ["an unknown ride", rideIdOf(9), source(async () => null), { kind: "missing" }],
    [
      "a store that throws",
      rideIdOf(1),
      source(() => Promise.reject(new Error("io"))),
      { kind: "unreadable" },
    ],
    [
      "an intact FIT",
      rideIdOf(1),
      source(async () => ride),
      { kind: "ready", ride, fitUri: `file:///fit/${ride.rideId}.fit` },
    ],
    [
      "an altered FIT",
      rideIdOf(1),
      source(
        async () => ride,
        async () => "altered",
      ),
      { kind: "ready", ride, fitUri: null },
    ],
    [
      "a FIT status that throws",
      rideIdOf(1),
      source(
        async () => ride,
        () => Promise.reject(new Error("io")),
      ),
      { kind: "ready", ride, fitUri: null },
    ],
  ])("%s", async (_, id, from, expected) => {
    expect(await loadRideResults(from, id)).toEqual(expected);
  });

  it("does not ask the store for an id that is not a ride id", async () => {
    const asked: string[] = [];
    await loadRideResults(
      source(async (id) => (asked.push(id), null)),
      "x",
    );
    expect(asked).toEqual([]);
  });
});
