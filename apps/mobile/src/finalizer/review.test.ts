import { describe, expect, it } from "vitest";
import type { JournalEntry } from "../journal";
import { journalWorld, steadyContent } from "../journal/testing";
import { elapsedOrdinalsFor, withoutOverwrittenSamples } from "./replay";
import { readReview, reviewedMetrics, saveReview, summarize } from "./review";
import { createRideMetricsAccumulator } from "@corvanta/domain";

const START = 1_000_000;
let seq = 0;
const sample = (
  ordinal: number,
  extra: Partial<Record<string, unknown>> = {},
  wallMs = START + 1000 * (ordinal + 1),
): JournalEntry =>
  ({
    seq: ++seq,
    wallMs,
    effect: {
      kind: "journalSample",
      workoutTick: ordinal,
      activeSecondOrdinal: ordinal,
      powerWatts: 200,
      targetWatts: 200,
      intensityPercent: 100,
      ergOn: true,
      ...extra,
    },
  }) as JournalEntry;
const event = (name: string, extra: Record<string, unknown> = {}, wallMs = START): JournalEntry =>
  ({ seq: ++seq, wallMs, effect: { kind: "journalEvent", event: name, ...extra } }) as JournalEntry;

describe("replay", () => {
  it("drops samples replaced by a backward jump", () => {
    const entries = [
      sample(0),
      sample(1),
      sample(2),
      event("jumped", { activeSeconds: 1 }),
      sample(1, { workoutTick: 10 }),
      sample(2, { workoutTick: 11 }),
    ];
    const kept = withoutOverwrittenSamples(entries).map((e) =>
      e.effect.kind === "journalSample" ? e.effect.workoutTick : "jump",
    );
    expect(kept).toEqual([0, "jump", 10, 11]);
  });

  it("places events at the preceding sample and samples strictly after each other", () => {
    const entries = [
      event("countdown-finished", {}, START + 3000),
      sample(0, {}, START + 4000),
      sample(1, {}, START + 4200),
      event("paused", {}, START + 9000),
      sample(2, {}, START + 12000),
      event("ended", { outcome: "completed" }, START + 15000),
    ];
    expect(elapsedOrdinalsFor(entries, START)).toEqual([0, 4, 5, 5, 12, 15]);
  });
});

describe("summarize", () => {
  it("splits runs, records changes and counts zones and targets", () => {
    const content = steadyContent(60);
    const entries = [
      ...Array.from({ length: 20 }, (_, i) => sample(i, { powerWatts: i < 10 ? 200 : 150 })),
      event("paused"),
      ...Array.from({ length: 10 }, (_, i) =>
        sample(20 + i, { intensityPercent: 105, powerWatts: undefined }),
      ),
    ].map((e) =>
      e.effect.kind === "journalSample" &&
      (e.effect as { powerWatts?: number }).powerWatts === undefined
        ? {
            ...e,
            effect: Object.fromEntries(
              Object.entries(e.effect).filter(([k]) => k !== "powerWatts"),
            ) as JournalEntry["effect"],
          }
        : e,
    );
    const summary = summarize(content, 250, entries);
    expect(summary.valid).toBe(20);
    expect(summary.matched).toBe(10);
    expect(summary.changes).toEqual([
      { tick: 0, intensity: 100, target: 200, erg: 1 },
      { tick: 20, intensity: 105, target: 200, erg: 1 },
    ]);
    expect(summary.zones.reduce((a, b) => a + b, 0)).toBe(20);
    expect(summary.intervals).toEqual([
      {
        start: 0,
        duration: 60,
        active: 30,
        valid: 20,
        matched: 10,
        target: 200,
        watts: 175,
        rpm: null,
        bpm: null,
      },
    ]);
    expect(summary.trace.map((t) => [t.start, t.duration, t.active])).toEqual([
      [0, 10, 10],
      [10, 10, 10],
      [20, 10, 10],
    ]);
    expect(summary.best.map((b) => b.seconds)).toEqual([5, 15]);
    expect(summary.best[0]).toEqual({ seconds: 5, start: 0, watts: 200 });
    expect(summary.drift).toBeNull();
  });

  it("computes drift from 1200 samples and not from 1199", () => {
    const content = steadyContent(1200);
    const rows = (n: number) =>
      Array.from({ length: n }, (_, i) => sample(i, { heartRateBpm: i < n / 2 ? 100 : 110 }));
    expect(summarize(content, 250, rows(1199)).drift).toBeNull();
    expect(summarize(content, 250, rows(1200)).drift).toBe(9.1);
  });
});

describe("saveReview", () => {
  it.each<[string, Record<string, unknown>, boolean]>([
    ["rpe 11", { rpe: 11 }, false],
    ["rpe 2.5", { rpe: 2.5 }, false],
    ["a 1001-character note", { note: "x".repeat(1001) }, false],
    ["rpe 7 and a note", { rpe: 7, note: "legs" }, true],
  ])("%s", async (_name, patch, expected) => {
    const world = await journalWorld();
    const rideId = "0194a000-0000-7000-8000-00000000e001";
    expect(await saveReview(world.partition, rideId, { rpe: 3 })).toBe(false);
    const ride = {
      rideId,
      workoutVersionId: "0194a000-0000-7000-8000-00000000b001",
      contentHash: "a".repeat(64),
      ftpRecordId: "0194a000-0000-7000-8000-00000000c001",
      ftpWatts: 250,
      intensityPercent: 100,
      outcome: "completed" as const,
      startedAt: "2026-01-01T00:00:00.000Z",
      endedAt: "2026-01-01T01:00:00.000Z",
      plannedSeconds: 60,
      activeSeconds: 60,
      elapsedSeconds: 60,
      completionRatio: 1,
      averagePowerWatts: 200,
      normalizedPowerWatts: 200,
      maxPowerWatts: 210,
      kilojoules: 12,
      intensityFactor: 0.8,
      tss: 1,
      averageCadenceRpm: null,
      maxCadenceRpm: null,
      averageHeartRateBpm: null,
      maxHeartRateBpm: null,
      ftpSuggestion: null,
      fit: { byteCount: 10, sha256: "b".repeat(64) },
      finalizedAt: "2026-01-01T01:00:00.000Z",
    };
    expect((await world.partition.rides.append(ride)).ok).toBe(true);
    expect(await saveReview(world.partition, rideId, patch)).toBe(expected);
    const review = await readReview(world.partition, rideId);
    expect(review.rpe).toBe(expected ? 7 : null);
  });
});

describe("reviewedMetrics", () => {
  it("rescales the average when valid seconds differ from active seconds", () => {
    const acc = createRideMetricsAccumulator();
    for (let i = 0; i < 10; i += 1) acc.addActiveSecond(i < 5 ? { powerWatts: 200 } : {});
    const metrics = acc.snapshot();
    const summary = summarize(
      steadyContent(60),
      250,
      Array.from({ length: 5 }, (_, i) => sample(i)),
    );
    const reviewed = reviewedMetrics(metrics, summary);
    expect(reviewed.averagePowerWatts).toBe(((metrics.averagePowerWatts ?? 0) * 10) / 5);
    expect(reviewed.normalizedPowerWatts).toBeNull();
    expect(reviewed.tss(250)).toBeNull();
    expect(reviewedMetrics(metrics, null)).toBe(metrics);
  });
});
