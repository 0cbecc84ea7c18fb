import { describe, expect, it } from "vitest";
import {
  durableActiveSecondOf,
  parseJournalLine,
  parseJournalText,
  serializeJournalLine,
  type JournalEntry,
} from "./format";

const sampleLine = (seq: number, ordinal: number) =>
  `{"seq":${seq},"wallMs":1,"effect":{"kind":"journalSample","workoutTick":${ordinal},"activeSecondOrdinal":${ordinal},"targetWatts":200,"intensityPercent":100,"ergOn":true}}`;

describe("parseJournalLine", () => {
  it.each<[string, string, string]>([
    ["not JSON", "{", "format"],
    [
      "an unknown event",
      '{"seq":1,"wallMs":1,"effect":{"kind":"journalEvent","event":"teleported"}}',
      "unknown-status",
    ],
    [
      "an extra entry key",
      '{"seq":1,"wallMs":1,"effect":{"kind":"journalEvent","event":"paused"},"x":1}',
      "unexpected-key",
    ],
    [
      "a payload on a plain event",
      '{"seq":1,"wallMs":1,"effect":{"kind":"journalEvent","event":"paused","percent":5}}',
      "unexpected-key",
    ],
    [
      "a missing percent",
      '{"seq":1,"wallMs":1,"effect":{"kind":"journalEvent","event":"intensity-changed"}}',
      "missing",
    ],
    ["seq 0", sampleLine(0, 0), "range"],
    [
      "a string ordinal",
      sampleLine(1, 0).replace('"activeSecondOrdinal":0', '"activeSecondOrdinal":"0"'),
      "type",
    ],
  ])("refuses %s", (_name, text, code) => {
    const parsed = parseJournalLine(text);
    expect(parsed.ok).toBe(false);
    if (!parsed.ok) expect(parsed.issues[0]!.code).toBe(code);
  });

  it("re-serialises a line in its written key order", () => {
    const text =
      '{"wallMs":5,"effect":{"ergOn":false,"kind":"journalSample","targetWatts":1,"intensityPercent":100,"powerWatts":3,"workoutTick":2,"activeSecondOrdinal":2},"seq":7}';
    const parsed = parseJournalLine(text);
    expect(parsed.ok && serializeJournalLine(parsed.value)).toBe(
      '{"seq":7,"wallMs":5,"effect":{"kind":"journalSample","workoutTick":2,"activeSecondOrdinal":2,"powerWatts":3,"targetWatts":1,"intensityPercent":100,"ergOn":false}}\n',
    );
  });
});

describe("parseJournalText", () => {
  it("measures the good prefix in UTF-8 bytes and stops at a torn line", () => {
    const text = `${sampleLine(1, 0)}\n${sampleLine(2, 1)}\n${sampleLine(3, 2)}`;
    const parsed = parseJournalText(text);
    expect(parsed.lines.map((l) => l.seq)).toEqual([1, 2]);
    expect(parsed.goodByteLength).toBe(sampleLine(1, 0).length + sampleLine(2, 1).length + 2);
    expect(parsed.corruptFrom).toBe(parsed.goodByteLength);
    expect(parseJournalText("").corruptFrom).toBeNull();
    expect(parseJournalText(`${sampleLine(1, 0)}\n\n`).lines).toHaveLength(1);
  });
});

describe("durableActiveSecondOf", () => {
  it("ignores samples that a later backward jump replaced", () => {
    const entries = [0, 1, 2, 3]
      .map((n) => parseJournalLine(sampleLine(n + 1, n)))
      .flatMap((r) => (r.ok ? [r.value] : []));
    const jump = {
      seq: 5,
      wallMs: 1,
      effect: { kind: "journalEvent", event: "jumped", activeSeconds: 2 },
    } as JournalEntry;
    expect(durableActiveSecondOf(entries)).toBe(3);
    expect(durableActiveSecondOf([...entries, jump])).toBe(1);
    expect(durableActiveSecondOf([])).toBe(-1);
  });
});
