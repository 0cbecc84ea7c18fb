import { describe, expect, it } from "vitest";
import { classifyFtp, sortFtpRecordsNewestFirst } from "./ftp";

describe("classifyFtp", () => {
  it.each([
    [49, null, { kind: "reject", reason: "below-min" }],
    [50, null, { kind: "confirm", reason: "low" }],
    [601, null, { kind: "reject", reason: "above-max" }],
    [600, null, { kind: "confirm", reason: "high" }],
    [99, null, { kind: "confirm", reason: "low" }],
    [100, null, { kind: "accept" }],
    [400, null, { kind: "accept" }],
    [401, null, { kind: "confirm", reason: "high" }],
    [250, 180, { kind: "confirm", reason: "big-change" }],
    [234, 180, { kind: "accept" }],
    [126, 180, { kind: "accept" }],
    [125, 180, { kind: "confirm", reason: "big-change" }],
    [250.5, null, { kind: "reject", reason: "not-integer" }],
    [Number.NaN, null, { kind: "reject", reason: "not-integer" }],
  ] as const)("classifyFtp(%s, %s)", (watts, current, expected) => {
    expect(classifyFtp(watts, current)).toEqual(expected);
  });
});

describe("sortFtpRecordsNewestFirst", () => {
  it("orders by instant, not text, then by id descending", () => {
    const record = (id: string, recordedAt: string) =>
      ({ id, riderId: id, watts: 200, recordedAt, source: "manual" }) as const;
    const sorted = sortFtpRecordsNewestFirst([
      record("a", "2026-01-01T10:00:00.5Z"),
      record("b", "2026-01-01T10:00:00.100Z"),
      record("c", "2026-01-01T10:00:00.5Z"),
    ]);
    expect(sorted.map((r) => r.id)).toEqual(["c", "a", "b"]);
  });
});
