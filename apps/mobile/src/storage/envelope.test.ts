import { sha256Text } from "@corvanta/domain";
import { describe, expect, it } from "vitest";
import { holey } from "@corvanta/test-support";
import { isJsonValue, parseEnvelope, serializeEnvelope } from "./envelope";

const PID = "01890a5d-ac96-774b-bcce-b302099a8057";
const expected = { partitionId: PID, document: "profile" };
const fields = {
  schemaVersion: 1,
  partitionId: PID,
  document: "profile",
  revision: 3,
  writtenAt: "2026-12-27T12:00:00.000Z",
  payload: { b: 1, a: [true, null, "x"] },
};

function edited(change: (envelope: Record<string, unknown>) => void): string {
  const envelope = JSON.parse(serializeEnvelope(fields, sha256Text)) as Record<string, unknown>;
  change(envelope);
  return JSON.stringify(envelope);
}

describe("document envelope", () => {
  it("writes the keys in order and round-trips, dropping extra keys", () => {
    const text = serializeEnvelope(fields, sha256Text);
    expect(Object.keys(JSON.parse(text) as object)).toEqual([
      "format",
      "schemaVersion",
      "partitionId",
      "document",
      "revision",
      "writtenAt",
      "payloadSha256",
      "payload",
    ]);
    const parsed = parseEnvelope(
      edited((e) => (e.extra = 1)),
      expected,
      sha256Text,
    );
    expect(parsed.ok && Object.keys(parsed.envelope)).not.toContain("extra");
    expect(parsed.ok && parsed.envelope.payload).toEqual(fields.payload);
  });

  it("keeps the checksum valid when a reader reorders payload keys", () => {
    const text = edited((e) => (e.payload = { a: [true, null, "x"], b: 1 }));
    expect(parseEnvelope(text, expected, sha256Text).ok).toBe(true);
  });

  it.each([
    ["not JSON", "{", "unreadable"],
    ["an array", "[]", "unreadable"],
    ["null", "null", "unreadable"],
    [
      "a zero version with a wrong format too",
      edited((e) => ((e.schemaVersion = 0), (e.format = "x"))),
      "schema",
    ],
    ["a fractional version", edited((e) => (e.schemaVersion = 1.5)), "schema"],
    ["another format", edited((e) => (e.format = "other")), "format"],
    ["another document", edited((e) => (e.document = "rides")), "format"],
    [
      "another partition",
      edited((e) => (e.partitionId = "01890a5d-ac96-774b-bcce-b302099a8058")),
      "format",
    ],
    ["an upper-case partition id", edited((e) => (e.partitionId = PID.toUpperCase())), "format"],
    ["revision 0", edited((e) => (e.revision = 0)), "format"],
    ["an unreal instant", edited((e) => (e.writtenAt = "2026-02-30T00:00:00.000Z")), "format"],
    ["a short digest", edited((e) => (e.payloadSha256 = "abc")), "format"],
    ["a changed payload", edited((e) => (e.payload = { b: 2, a: [] })), "checksum"],
    [
      "a payload nested too deeply to walk",
      edited((e) => (e.payload = "DEEP")).replace(
        '"DEEP"',
        `${"[".repeat(200_000)}${"]".repeat(200_000)}`,
      ),
      "format",
    ],
  ])("refuses %s", (_, text, reason) => {
    expect(parseEnvelope(text, expected, sha256Text)).toEqual({ ok: false, reason });
  });

  it("lets a newer schema version through for the caller to refuse", () => {
    const parsed = parseEnvelope(
      edited((e) => (e.schemaVersion = 2)),
      expected,
      sha256Text,
    );
    expect(parsed.ok && parsed.envelope.schemaVersion).toBe(2);
  });

  it.each([
    [{ a: [1, "x", null, false] }, true],
    [Number.NaN, false],
    [{ a: undefined }, false],
    [new Date(0), false],
    [[Infinity], false],
    [holey(3, { 1: 2, 2: 3 }), false],
    [holey(3, { 0: 1, 2: 3 }), false],
    [holey(3, { 0: 1, 1: 2 }), false],
    [{ a: [0, holey(2, { 0: 1 })] }, false],
  ])("isJsonValue(%s) is %s", (value, expectedVerdict) => {
    expect(isJsonValue(value)).toBe(expectedVerdict);
  });
});
