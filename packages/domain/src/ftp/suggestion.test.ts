import { describe, expect, it } from "vitest";
import { createRideMetricsAccumulator } from "../metrics/accumulator";
import { contentOf } from "../testing/content";
import { accept, drive, riding } from "../testing/engine";
import {
  computeFtpSuggestion,
  computeFtpSuggestionWatts,
  ftpSuggestionRuleVersion,
} from "./suggestion";

const protocol = (protocolVersion: number) => ({
  protocolVersion,
  scoredIntervalStartTick: 100,
  scoredIntervalEndTick: 400,
  rule: "ramp_75_best_rolling_60s" as const,
});

const snapshotOf = (seconds: number, powerAt: (i: number) => number) => {
  const acc = createRideMetricsAccumulator();
  for (let i = 0; i < seconds; i++) acc.addActiveSecond({ powerWatts: powerAt(i) });
  return acc.snapshot();
};

describe("FTP suggestion", () => {
  it.each<[number, number, number | null]>([
    [1, 500, 226],
    [1, 370, null],
    [2, 370, 226],
    [2, 150, null],
    [3, 500, null],
  ])("protocol %s over %s ridden seconds suggests %s", (version, seconds, watts) => {
    const snap = snapshotOf(seconds, (i) => (i >= 200 && i < 260 ? 301 : 200));
    expect(computeFtpSuggestionWatts(snap, protocol(version))).toBe(watts);
  });

  it("rounds halves up on the window sum", () => {
    const halves = snapshotOf(400, (i) => (i >= 200 && i < 260 ? (i === 200 ? 340 : 300) : 0));
    expect(computeFtpSuggestionWatts(halves, protocol(1))).toBe(226);
    const below = snapshotOf(400, (i) => (i >= 200 && i < 260 ? (i === 200 ? 339 : 300) : 0));
    expect(computeFtpSuggestionWatts(below, protocol(1))).toBe(225);
  });

  it("knows its rule versions", () => {
    expect([1, 2, 3].map((v) => ftpSuggestionRuleVersion(protocol(v)))).toEqual([1, 2, null]);
  });

  it("suggests only for a finalized, eligible assessment whose seconds match", () => {
    const content = contentOf(
      [
        [100, 60],
        [300, 105],
        [100, 50],
      ],
      { ftpAssessmentProtocol: protocol(1) },
    );
    const run = drive(riding(content), 10_250, 10_000 + 600_000, { powerAt: () => 280 });
    expect(run.state.phase).toBe("finalized");
    const snap = snapshotOf(500, () => 280);
    expect(computeFtpSuggestion(run.state, snap)).toEqual({
      kind: "suggestFtp",
      watts: 210,
      ruleVersion: 1,
    });
    expect(
      computeFtpSuggestion(
        run.state,
        snapshotOf(499, () => 280),
      ),
    ).toBeNull();
    expect(computeFtpSuggestion({ ...run.state, assessmentEligible: false }, snap)).toBeNull();
    const unfinished = accept(riding(content), { kind: "advanceTo", monotonicMs: 12_000 }).state;
    expect(computeFtpSuggestion(unfinished, snap)).toBeNull();
    expect(
      computeFtpSuggestion(
        run.state,
        snapshotOf(500, () => 0),
      ),
    ).toBeNull();
  });
});
