import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { canonicalSha256, canonicalize } from "./canonical";
import { sha256Text } from "./sha256";

/** An array of `length` with only the given indices set. */
function holey(length: number, values: Record<number, unknown>): unknown[] {
  const array: unknown[] = new Array<unknown>(length);
  for (const [index, value] of Object.entries(values)) array[Number(index)] = value;
  return array;
}

describe("canonicalize", () => {
  it.each<[string, unknown, string]>([
    [
      "sorts members and drops whitespace",
      { b: 1, a: [true, null, "x"] },
      '{"a":[true,null,"x"],"b":1}',
    ],
    ["sorts by UTF-16 code units", { é: 1, z: 2, a: 3, Z: 4 }, '{"Z":4,"a":3,"z":2,"é":1}'],
    [
      "sorts astral keys by code unit",
      { "\uffff": 1, "\ud83d\ude00": 2 },
      '{"\ud83d\ude00":2,"\uffff":1}',
    ],
    ["writes negative zero as 0", [-0, 0], "[0,0]"],
    [
      "uses exponent form from 10^21",
      [1e21, 1e20, 1.5e-7, 0.000001, 123.456],
      "[1e+21,100000000000000000000,1.5e-7,0.000001,123.456]",
    ],
    [
      "escapes only quote, backslash and control characters",
      ['"\\/\u2028é'],
      '["\\"\\\\/\u2028é"]',
    ],
    [
      "uses short escapes and lower-case hex",
      ["\b\f\n\r\t\u0001\u001f\u007f"],
      '["\\b\\f\\n\\r\\t\\u0001\\u001f\u007f"]',
    ],
    ["escapes unpaired surrogates", ["\ud800x\udfff"], '["\\ud800x\\udfff"]'],
    ["passes scalars", [null, false, "", 1], '[null,false,"",1]'],
    ["nests objects", { o: { y: {}, x: [] } }, '{"o":{"x":[],"y":{}}}'],
  ])("%s", (_, value, text) => {
    expect(canonicalize(value)).toBe(text);
  });

  it.each<[string, unknown, string]>([
    ["a member without value", { ok: 1, name: undefined }, "Unsupported undefined at $.name."],
    ["NaN", { a: [1, Number.NaN] }, "Unsupported non-finite number at $.a[1]."],
    [
      "Infinity under an odd key",
      { "a b": Infinity },
      "Unsupported non-finite number at $['a b'].",
    ],
    ["a function", [() => 1], "Unsupported function at $[0]."],
    ["a bigint", 1n, "Unsupported bigint at $."],
    ["a hole at the start", holey(3, { 1: 2, 2: 3 }), "Unsupported undefined at $[0]."],
    ["a hole in the middle", holey(3, { 0: 1, 2: 3 }), "Unsupported undefined at $[1]."],
    ["a hole at the end", holey(3, { 0: 1, 1: 2 }), "Unsupported undefined at $[2]."],
    ["a nested hole", { a: [0, holey(2, { 0: 1 })] }, "Unsupported undefined at $.a[1][1]."],
  ])("refuses %s", (_, value, message) => {
    expect(() => canonicalize(value)).toThrow(message);
  });

  it("gives one text for any key order and the text parses back", () => {
    fc.assert(
      fc.property(fc.jsonValue(), (value) => {
        const text = canonicalize(value);
        const reordered = JSON.parse(
          JSON.stringify(value),
          function (this: unknown, _key, v: unknown) {
            if (v === null || typeof v !== "object" || Array.isArray(v)) return v;
            return Object.fromEntries(Object.entries(v).reverse());
          },
        ) as unknown;
        expect(canonicalize(reordered)).toBe(text);
        expect(JSON.parse(text)).toEqual(JSON.parse(JSON.stringify(value)));
        expect(canonicalize(JSON.parse(text))).toBe(text);
      }),
    );
  });

  it("digests the canonical text with the given function", () => {
    expect(canonicalSha256({ b: 1, a: 2 }, sha256Text)).toBe(sha256Text('{"a":2,"b":1}'));
    expect(canonicalSha256([1], (text) => `#${text}`)).toBe("#[1]");
  });
});
