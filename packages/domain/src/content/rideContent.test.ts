import { describe, expect, it } from "vitest";
import { sha256Text } from "../digest/sha256";
import { issue } from "../result/result";
import { contentOf } from "../testing/content";
import {
  computeContentHash,
  parseRideContent,
  toWireRideContent,
  verifyContentHash,
} from "./rideContent";

const wire = (patch: Record<string, unknown>) => ({ ...contentOf([[60, 50]]), ...patch });
const seg = (startTick: number, durationSeconds: number, pct = 50) => ({
  startTick,
  durationSeconds,
  startFtpPercent: pct,
  endFtpPercent: pct,
});
const protocol = (start: number, end: number) => ({
  protocolVersion: 1,
  scoredIntervalStartTick: start,
  scoredIntervalEndTick: end,
  rule: "ramp_75_best_rolling_60s",
});

describe("content rules", () => {
  it.each<[string, Record<string, unknown>, ReturnType<typeof issue>[]]>([
    ["a valid content", {}, []],
    [
      "one 59-second segment",
      { segments: [seg(0, 59)] },
      [issue("$.segments", "range", "expected total duration between 60 and 21600 seconds")],
    ],
    [
      "a content over six hours",
      { segments: [seg(0, 21_601)] },
      [issue("$.segments", "range", "expected total duration between 60 and 21600 seconds")],
    ],
    [
      "no segment",
      { segments: [] },
      [issue("$.segments", "range", "expected at least one segment")],
    ],
    [
      "a second segment one tick late",
      { segments: [seg(0, 30), seg(31, 30), seg(60, 10)] },
      [issue("$.segments[1].startTick", "range", "expected contiguous start tick 30")],
    ],
    [
      "schema version 2 with a late instruction",
      {
        contentSchemaVersion: 2,
        timedInstructions: [
          { tickSeconds: 60, text: "go" },
          { tickSeconds: 61, text: "late" },
        ],
      },
      [
        issue("$.contentSchemaVersion", "unknown-version", "expected content schema version 1"),
        issue(
          "$.timedInstructions[1].tickSeconds",
          "range",
          "expected instruction tick within workout duration",
        ),
      ],
    ],
    [
      "a 59-second scored interval",
      { ftpAssessmentProtocol: protocol(0, 59) },
      [
        issue(
          "$.ftpAssessmentProtocol.scoredIntervalEndTick",
          "range",
          "expected the scored interval to span at least 60 seconds",
        ),
      ],
    ],
    [
      "a scored interval past the end",
      { ftpAssessmentProtocol: protocol(30, 120) },
      [
        issue(
          "$.ftpAssessmentProtocol.scoredIntervalEndTick",
          "range",
          "expected scored interval within workout duration",
        ),
      ],
    ],
    [
      "percent out of range and a zero duration",
      { segments: [{ ...seg(0, 0), endFtpPercent: 300.5 }] },
      [
        issue("$.segments[0].durationSeconds", "range", "expected a positive integer"),
        issue("$.segments[0].endFtpPercent", "range", "expected ftp percent between 0 and 300"),
      ],
    ],
  ])("%s", (_, patch, issues) => {
    const result = parseRideContent(wire(patch));
    expect(result.ok ? [] : result.issues).toEqual(issues);
  });
});

describe("content hash", () => {
  const base = contentOf([
    [60, 50],
    [120, 80, 100],
  ]);

  it("ignores the version id and the stored hash", () => {
    const other = {
      ...base,
      workoutVersionId: "01900000-0000-7000-8000-0000000000ee",
      contentHash: "0".repeat(64),
    };
    expect(computeContentHash(other, sha256Text)).toBe(base.contentHash);
  });

  it("changes with a segment percent and with optional parts", () => {
    const segments = base.segments.map((s, i) => (i === 1 ? { ...s, endFtpPercent: 101 } : s));
    expect(computeContentHash({ ...base, segments }, sha256Text)).not.toBe(base.contentHash);
    expect(computeContentHash({ ...base, timedInstructions: [] }, sha256Text)).not.toBe(
      base.contentHash,
    );
  });

  it("hashes the canonical executable part", () => {
    expect(base.contentHash).toBe(
      sha256Text(
        '{"contentSchemaVersion":1,"segments":[{"durationSeconds":60,"endFtpPercent":50,"startFtpPercent":50,"startTick":0},' +
          '{"durationSeconds":120,"endFtpPercent":100,"startFtpPercent":80,"startTick":60}]}',
      ),
    );
  });

  it("verifies", () => {
    expect(verifyContentHash(base, sha256Text).ok).toBe(true);
    expect(verifyContentHash({ ...base, contentHash: "0".repeat(64) }, sha256Text)).toEqual({
      ok: false,
      issues: [
        issue("$.contentHash", "ownership", "content hash does not match execution content"),
      ],
    });
  });

  it("writes the wire form in field order and parses it back", () => {
    const withAll = {
      ...base,
      ftpAssessmentProtocol: protocol(60, 180) as never,
      timedInstructions: [{ text: "go", tickSeconds: 3 }],
    };
    const out = toWireRideContent(withAll);
    expect(Object.keys(out)).toEqual([
      "workoutVersionId",
      "contentSchemaVersion",
      "segments",
      "timedInstructions",
      "ftpAssessmentProtocol",
      "contentHash",
    ]);
    expect(Object.keys(out.timedInstructions?.[0] ?? {})).toEqual(["tickSeconds", "text"]);
    expect(parseRideContent(JSON.parse(JSON.stringify(out)))).toEqual({ ok: true, value: out });
  });
});
