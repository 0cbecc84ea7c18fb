import { describe, expect, it } from "vitest";
import { createUuidV7, parseRiderAccountId, parseUuidV7 } from "./uuid";

const fixedRandom = (n: number) => Uint8Array.from({ length: n }, (_, i) => 0xf0 + i);

describe("createUuidV7", () => {
  it("lays out time, version, variant and randomness", () => {
    const id = createUuidV7({ nowMs: () => 0x0123456789ab + 0.9, randomBytes: fixedRandom });
    expect(id).toBe("01234567-89ab-70f1-b2f3-f4f5f6f7f8f9");
    expect(parseUuidV7(id).ok).toBe(true);
  });

  it("accepts both ends of the 48-bit range", () => {
    const zero = () => new Uint8Array(10);
    expect(createUuidV7({ nowMs: () => 0, randomBytes: zero })).toBe(
      "00000000-0000-7000-8000-000000000000",
    );
    expect(createUuidV7({ nowMs: () => 2 ** 48 - 1, randomBytes: zero })).toBe(
      "ffffffff-ffff-7000-8000-000000000000",
    );
  });

  it.each([-1, 2 ** 48, Number.NaN, Infinity])("refuses the clock value %s", (now) => {
    expect(() => createUuidV7({ nowMs: () => now, randomBytes: fixedRandom })).toThrow(
      "nowMs() must return a finite unix millisecond timestamp within 48 bits",
    );
  });

  it.each([9, 11])("refuses %s random bytes", (n) => {
    expect(() => createUuidV7({ nowMs: () => 1, randomBytes: () => new Uint8Array(n) })).toThrow(
      "randomBytes(10) must return exactly 10 bytes",
    );
  });
});

describe("id parsers", () => {
  it.each<[unknown, boolean, boolean]>([
    ["01234567-89ab-7def-8123-456789abcdef", true, true],
    ["01234567-89ab-4def-a123-456789abcdef", false, true],
    ["01234567-89AB-7DEF-8123-456789ABCDEF", false, false],
    ["01234567-89ab-7def-c123-456789abcdef", false, false],
    ["01234567-89ab-9def-8123-456789abcdef", false, false],
    ["0123456789ab7def8123456789abcdef", false, false],
  ])("%s: v7 %s, account %s", (text, v7, account) => {
    expect(parseUuidV7(text).ok).toBe(v7);
    expect(parseRiderAccountId(text).ok).toBe(account);
  });

  it("names the fault", () => {
    expect(parseUuidV7(7)).toEqual({
      ok: false,
      issues: [{ path: "$", code: "type", message: "expected a string" }],
    });
    expect(parseRiderAccountId("x")).toEqual({
      ok: false,
      issues: [{ path: "$", code: "format", message: "expected a lowercase RFC 4122 UUID string" }],
    });
  });
});
