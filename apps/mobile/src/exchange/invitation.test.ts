// @vitest-environment node
import { describe, expect, it } from "vitest";
import { block, validBlocks } from "./blocks";
import { invite, join } from "./invitation";
import { expectCode } from "./testing";

const VERSION = "01890a5d-ac96-7bbb-8bcc-000000000001";
const HASH = "ab".repeat(32);
const ROOM = "0f".repeat(16);
const NOW = 1_743_300_000_000;
const DAY = 86_400_000;

describe("invitations", () => {
  it("joins its own code, trimmed", () => {
    const code = invite(VERSION, HASH, NOW + 300_000, ROOM);
    expect(code).toBe(`CV1.${VERSION}.${HASH}.${NOW + 300_000}.${ROOM}`);
    expect(join(` ${code}\n`, NOW)).toEqual({
      version: VERSION,
      hash: HASH,
      start: NOW + 300_000,
      room: ROOM,
    });
  });

  it("is valid exactly 24 hours ahead", () => {
    expect(join(invite(VERSION, HASH, NOW + DAY, ROOM), NOW).start).toBe(NOW + DAY);
  });

  const code = (
    parts: Partial<{ prefix: string; version: string; hash: string; start: string; room: string }>,
  ) =>
    [
      parts.prefix ?? "CV1",
      parts.version ?? VERSION,
      parts.hash ?? HASH,
      parts.start ?? String(NOW + 1000),
      parts.room ?? ROOM,
    ].join(".");

  it.each([
    ["one millisecond past 24 hours", code({ start: String(NOW + DAY + 1) })],
    ["a start at now", code({ start: String(NOW) })],
    ["a start before now", code({ start: String(NOW - 1) })],
    ["a sixth part", `${code({})}.x`],
    ["four parts", [VERSION, HASH, String(NOW + 1000), ROOM].join(".")],
    ["another prefix", code({ prefix: "CV2" })],
    ["a lower-case prefix", code({ prefix: "cv1" })],
    ["a version that is not UUIDv7", code({ version: "01890a5d-ac96-4bbb-8bcc-000000000001" })],
    ["an upper-case hash", code({ hash: HASH.toUpperCase() })],
    ["a short hash", code({ hash: HASH.slice(1) })],
    ["a room with hyphens", code({ room: "0f0f0f0f-0f0f-0f0f-0f0f-0f0f0f0f0f0f" })],
    ["a start with a fraction", code({ start: `${NOW + 1000}.5` })],
    ["a start with an exponent", code({ start: "1.7e12" })],
    ["a start with a sign", code({ start: `+${NOW + 1000}` })],
    ["an empty code", ""],
  ])("refuses %s", (_name, text) => {
    expectCode(() => join(text, NOW), "Invalid invitation");
  });
});

describe("validBlocks", () => {
  it.each([
    [
      "the four templates",
      [block(300, 45, 70), block(180, 95), block(120, 55), block(300, 65, 40)],
      true,
    ],
    ["exactly 60 s", [block(60, 50)], true],
    ["exactly 6 h", [block(21_600, 50)], true],
    ["percent bounds", [block(30, 0), block(30, 300)], true],
    ["1,000 blocks", Array.from({ length: 1000 }, () => block(1, 50)), true],
    ["59 s", [block(59, 50)], false],
    ["6 h and a second", [block(21_601, 50)], false],
    ["1,001 blocks", Array.from({ length: 1001 }, () => block(1, 50)), false],
    ["a fractional duration", [block(60.5, 50)], false],
    ["a zero duration", [block(0, 50), block(60, 50)], false],
    ["a percent above 300", [block(60, 50, 301)], false],
    ["a negative percent", [block(60, -1)], false],
    ["a percent that is not a number", [block(60, Number.NaN)], false],
    ["no blocks", [], false],
  ])("%s: %s", (_name, blocks, expected) => {
    expect(validBlocks(blocks)).toBe(expected);
  });
});
