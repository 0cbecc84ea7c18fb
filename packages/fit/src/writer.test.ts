import { describe, expect, it } from "vitest";
import fc from "fast-check";
import { Decoder, Stream } from "@garmin/fitsdk";
import { sha256Bytes } from "@corvanta/domain";
import { createFitWriter, type FitWriter } from "./writer";
import { validateFitFile } from "./validator";

const START = Date.UTC(2025, 0, 2, 3, 4, 5);
const ev = (event: string, extra: Record<string, unknown> = {}) => ({
  kind: "journalEvent",
  event,
  ...extra,
});
const sample = (ordinal: number, extra: Record<string, unknown> = {}) => ({
  kind: "journalSample",
  workoutTick: ordinal,
  activeSecondOrdinal: ordinal,
  targetWatts: 200,
  intensityPercent: 100,
  ergOn: true,
  powerWatts: 200,
  ...extra,
});

function writer(): FitWriter {
  const made = createFitWriter({ startedAtWallMs: START, ftpWatts: 250, sha256: sha256Bytes });
  if (!made.ok) throw new Error("writer");
  return made.value;
}

function decodeEvents(bytes: Uint8Array): Record<string, unknown>[] {
  const { messages } = new Decoder(Stream.fromByteArray(bytes)).read({ mergeHeartRates: false });
  return (messages.eventMesgs ?? []) as unknown as Record<string, unknown>[];
}

function session(bytes: Uint8Array): Record<string, unknown> {
  const { messages } = new Decoder(Stream.fromByteArray(bytes)).read({ mergeHeartRates: false });
  return messages.sessionMesgs![0] as unknown as Record<string, unknown>;
}

describe("createFitWriter", () => {
  it.each([
    [
      { startedAtWallMs: START, ftpWatts: 250, sha256: sha256Bytes, name: "x" },
      "privacy",
      "$.init",
    ],
    [
      { startedAtWallMs: START + 0.5, ftpWatts: 250, sha256: sha256Bytes },
      "range",
      "$.startedAtWallMs",
    ],
    [
      { startedAtWallMs: 631065599999, ftpWatts: 250, sha256: sha256Bytes },
      "range",
      "$.startedAtWallMs",
    ],
    [{ startedAtWallMs: START, ftpWatts: 0, sha256: sha256Bytes }, "range", "$.ftpWatts"],
    [{ startedAtWallMs: START, ftpWatts: 65535, sha256: sha256Bytes }, "range", "$.ftpWatts"],
    [{ startedAtWallMs: START, ftpWatts: 250, sha256: "x" }, "type", "$.sha256"],
  ])("refuses init %#", (init, code, path) => {
    const made = createFitWriter(init);
    expect(made.ok).toBe(false);
    if (!made.ok) expect(made.issues[0]).toMatchObject({ code, path });
  });
});

describe("writer refusals", () => {
  type Step = (w: FitWriter) => unknown;
  const started: Step = (w) => w.appendEvent(ev("countdown-finished"), 0);
  const cases: [string, Step[], Step, string, string][] = [
    [
      "sample before the timer starts",
      [],
      (w) => w.appendSample(sample(0)),
      "timer-stopped",
      "cannot append sample ordinal 0 while the timer is stopped",
    ],
    [
      "wrong kind",
      [started],
      (w) => w.appendSample({ ...sample(0), kind: "x" }),
      "type",
      "expected 'journalSample'",
    ],
    [
      "extra sample key",
      [started],
      (w) => w.appendSample({ ...sample(0), lat: 1 }),
      "privacy",
      "unexpected sample field",
    ],
    [
      "ordinal gap",
      [started],
      (w) => w.appendSample(sample(1)),
      "order",
      "expected strict ordinal 0",
    ],
    [
      "power out of range",
      [started],
      (w) => w.appendSample(sample(0, { powerWatts: 70000 })),
      "range",
      "expected a FIT uint16",
    ],
    [
      "fractional cadence",
      [started],
      (w) => w.appendSample(sample(0, { cadenceRpm: 90.5 })),
      "range",
      "expected a FIT uint8",
    ],
    [
      "heart rate 255",
      [started],
      (w) => w.appendSample(sample(0, { heartRateBpm: 255 })),
      "range",
      "expected a FIT uint8",
    ],
    [
      "negative receipt",
      [started],
      (w) => w.appendSample(sample(0, { receiptMonotonicMs: -1 })),
      "range",
      "expected a non-negative finite value",
    ],
    [
      "erg not boolean",
      [started],
      (w) => w.appendSample(sample(0, { ergOn: 1 })),
      "type",
      "expected a boolean",
    ],
    [
      "same elapsed ordinal",
      [started, (w) => w.appendSample(sample(0), 5)],
      (w) => w.appendSample(sample(1), 5),
      "order",
      "sample elapsed ordinals must increase strictly",
    ],
    [
      "sample at elapsed 0",
      [started],
      (w) => w.appendSample(sample(0), 0),
      "order",
      "sample elapsed ordinals must increase strictly",
    ],
    [
      "event backwards",
      [started, (w) => w.appendSample(sample(0), 5)],
      (w) => w.appendEvent(ev("paused"), 4),
      "order",
      "elapsed ordinals must not move backwards",
    ],
    [
      "unknown event",
      [],
      (w) => w.appendEvent(ev("teleported")),
      "type",
      "expected a known journal event",
    ],
    [
      "percent 256",
      [],
      (w) => w.appendEvent(ev("intensity-changed", { percent: 256 })),
      "range",
      "expected a uint8",
    ],
    [
      "event payload on a plain event",
      [],
      (w) => w.appendEvent(ev("paused", { percent: 5 })),
      "privacy",
      "unexpected event field",
    ],
    [
      "bad outcome",
      [],
      (w) => w.appendEvent(ev("ended", { outcome: "done" })),
      "type",
      "expected a ride outcome",
    ],
    [
      "after ended",
      [started, (w) => w.appendEvent(ev("ended", { outcome: "completed" }))],
      (w) => w.appendSample(sample(0)),
      "state",
      "writer is terminal (completed)",
    ],
    [
      "finalize without samples",
      [started, (w) => w.appendEvent(ev("ended", { outcome: "completed" }))],
      (w) => w.finalize("completed"),
      "state",
      "cannot finalize without samples",
    ],
    [
      "finalize with another outcome",
      [
        started,
        (w) => w.appendSample(sample(0)),
        (w) => w.appendEvent(ev("ended", { outcome: "ended_early" })),
      ],
      (w) => w.finalize("completed"),
      "state",
      "finalize outcome must match the terminal journal event",
    ],
    [
      "finalize after discard",
      [started, (w) => w.appendSample(sample(0)), (w) => w.appendEvent(ev("discarded"))],
      (w) => w.finalize("completed"),
      "state",
      "writer is terminal (discarded)",
    ],
    [
      "finalize twice",
      [
        started,
        (w) => w.appendSample(sample(0)),
        (w) => w.appendEvent(ev("ended", { outcome: "completed" })),
        (w) => w.finalize("completed"),
      ],
      (w) => w.finalize("completed"),
      "state",
      "writer is already finalized",
    ],
    [
      "sample beyond the FIT elapsed-time range",
      [started],
      (w) => w.appendSample(sample(0), 4294968),
      "range",
      "elapsed time exceeds the FIT total_elapsed_time range",
    ],
    [
      "event beyond the FIT elapsed-time range",
      [started, (w) => w.appendSample(sample(0))],
      (w) => w.appendEvent(ev("ended", { outcome: "completed" }), 4294968),
      "range",
      "elapsed time exceeds the FIT total_elapsed_time range",
    ],
  ];
  it.each(cases)("%s", (_name, setup, step, code, message) => {
    const w = writer();
    for (const s of setup) expect((s(w) as { ok: boolean }).ok).toBe(true);
    const result = step(w) as { ok: boolean; issues?: { code: string; message: string }[] };
    expect(result.ok).toBe(false);
    expect(result.issues![0]).toMatchObject({ code, message });
  });

  it("writes a valid file at the last elapsed second FIT can total", () => {
    const w = writer();
    w.appendEvent(ev("countdown-finished"), 0);
    w.appendSample(sample(0), 4294967);
    w.appendEvent(ev("ended", { outcome: "completed" }));
    const fit = w.finalize("completed");
    expect(fit.ok && validateFitFile(fit.value.bytes)).toMatchObject({
      ok: true,
      value: { totalElapsedSeconds: 4294967 },
    });
  });

  it("keeps a failed finalize's writer usable", () => {
    const w = writer();
    w.appendEvent(ev("countdown-finished"), 0);
    w.appendSample(sample(0));
    w.appendEvent(ev("ended", { outcome: "ended_early" }));
    expect(w.finalize("completed").ok).toBe(false);
    expect(w.finalize("ended_early").ok).toBe(true);
  });
});

describe("writer encoding", () => {
  it("writes namespaced markers and brackets the timer only when it runs", () => {
    const w = writer();
    w.appendEvent(ev("paused"), 0);
    w.appendEvent(ev("countdown-finished"), 0);
    w.appendEvent(ev("resumed"), 0);
    w.appendSample(sample(0));
    w.appendEvent(ev("intensity-changed", { percent: 105 }));
    w.appendSample(sample(1));
    w.appendEvent(ev("ended", { outcome: "completed" }));
    const fit = w.finalize("completed");
    expect(fit.ok).toBe(true);
    if (!fit.ok) return;
    const events = decodeEvents(fit.value.bytes);
    expect(events.map((e) => `${e.event}:${e.eventType}`)).toEqual([
      "timer:start",
      "userMarker:marker",
      "timer:stopAll",
    ]);
    expect(events[1]!.data).toBe(0x4356 * 65536 + 0x1000 + 105);
    expect(fit.value.sha256).toBe(sha256Bytes(fit.value.bytes));
  });

  it("averages missing power as zero and omits power when no sample has it", () => {
    const build = (powers: (number | undefined)[]) => {
      const w = writer();
      w.appendEvent(ev("countdown-finished"), 0);
      powers.forEach((p, i) => {
        const s: Record<string, unknown> = sample(i);
        if (p === undefined) delete s.powerWatts;
        else s.powerWatts = p;
        w.appendSample(s);
      });
      w.appendEvent(ev("ended", { outcome: "completed" }));
      const fit = w.finalize("completed");
      if (!fit.ok) throw new Error("finalize");
      expect(validateFitFile(fit.value.bytes).ok).toBe(true);
      return session(fit.value.bytes);
    };
    expect(build([100, undefined, 201])).toMatchObject({ avgPower: 100, maxPower: 201 });
    const none = build([undefined, undefined]);
    expect(none.avgPower).toBeUndefined();
    expect(none.maxPower).toBeUndefined();
  });

  it("restores from a checkpoint and refuses a tampered one", () => {
    const w = writer();
    w.appendEvent(ev("countdown-finished"), 0);
    w.appendSample(sample(0, { heartRateBpm: 120 }));
    const cp = w.checkpoint();
    if (!cp.ok) throw new Error("checkpoint");
    const copy = JSON.parse(JSON.stringify(cp.value));
    const fresh = writer();
    expect(fresh.restore(copy)).toEqual({ ok: true, value: null });
    expect(fresh.appendSample(sample(1)).ok).toBe(true);
    expect(fresh.restore(copy)).toMatchObject({
      ok: false,
      issues: [{ message: "restore requires a fresh empty writer" }],
    });
    const tampered = {
      ...copy,
      entries: [...copy.entries, { kind: "sample", elapsedSecondOrdinal: 9, value: sample(1) }],
    };
    expect(writer().restore(tampered)).toMatchObject({
      ok: false,
      issues: [{ message: "checksum mismatch" }],
    });
    expect(writer().restore({ ...copy, ftpWatts: 251 })).toMatchObject({
      ok: false,
      issues: [{ message: "checkpoint initialization mismatch" }],
    });
    const badHash = createFitWriter({ startedAtWallMs: START, ftpWatts: 250, sha256: () => "ABC" });
    if (!badHash.ok) throw new Error("writer");
    expect(badHash.value.checkpoint()).toMatchObject({
      ok: false,
      issues: [{ code: "checksum", message: "expected lowercase SHA-256 hex" }],
    });
  });
});

const step = fc.oneof(
  {
    weight: 8,
    arbitrary: fc.record({
      kind: fc.constant("sample" as const),
      power: fc.option(fc.integer({ min: 0, max: 2000 }), { nil: undefined }),
      cadence: fc.option(fc.integer({ min: 0, max: 254 }), { nil: undefined }),
      hr: fc.option(fc.integer({ min: 30, max: 220 }), { nil: undefined }),
      gap: fc.integer({ min: 1, max: 3 }),
    }),
  },
  {
    weight: 1,
    arbitrary: fc.record({
      kind: fc.constant("pause" as const),
      wait: fc.integer({ min: 0, max: 30 }),
    }),
  },
  {
    weight: 1,
    arbitrary: fc.record({
      kind: fc.constant("marker" as const),
      percent: fc.integer({ min: 50, max: 150 }),
    }),
  },
);

describe("writer and validator round trip", () => {
  it("always validates with one record per sample and matching aggregates", () => {
    fc.assert(
      fc.property(
        fc.array(step, { minLength: 1, maxLength: 60 }),
        fc.constantFrom("completed", "ended_early"),
        (steps, outcome) => {
          const w = writer();
          expect(w.appendEvent(ev("countdown-finished"), 0).ok).toBe(true);
          let ordinal = 0;
          let elapsed = 0;
          const powers: number[] = [];
          for (const s of steps) {
            if (s.kind === "sample") {
              elapsed += s.gap;
              const value: Record<string, unknown> = sample(ordinal);
              delete value.powerWatts;
              if (s.power !== undefined) value.powerWatts = s.power;
              if (s.cadence !== undefined) value.cadenceRpm = s.cadence;
              if (s.hr !== undefined) value.heartRateBpm = s.hr;
              expect(w.appendSample(value, elapsed).ok).toBe(true);
              powers.push(s.power ?? 0);
              ordinal += 1;
            } else if (s.kind === "pause") {
              w.appendEvent(ev("paused"));
              elapsed += s.wait;
              w.appendEvent(ev("resumed"), elapsed);
            } else {
              w.appendEvent(ev("intensity-changed", { percent: s.percent }));
            }
          }
          if (ordinal === 0) {
            elapsed += 1;
            w.appendSample(sample(0), elapsed);
            powers.push(200);
            ordinal = 1;
          }
          w.appendEvent(ev("ended", { outcome }));
          const fit = w.finalize(outcome);
          expect(fit.ok).toBe(true);
          if (!fit.ok) return;
          const summary = validateFitFile(fit.value.bytes);
          expect(summary).toEqual({
            ok: true,
            value: {
              recordCount: ordinal,
              totalElapsedSeconds: elapsed,
              totalTimerSeconds: ordinal,
              ftpWatts: 250,
            },
          });
          const s = session(fit.value.bytes);
          if (steps.some((x) => x.kind === "sample" && x.power !== undefined)) {
            expect(s.maxPower).toBe(Math.max(...powers));
            expect(s.avgPower).toBe(
              Math.floor(powers.reduce((a, b) => a + b, 0) / powers.length + 0.5),
            );
          }
        },
      ),
      { numRuns: 60 },
    );
  });
});
