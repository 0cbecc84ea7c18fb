import fc from "fast-check";
import { describe, expect, it } from "vitest";

import { base64ToBytes, bytesToBase64 } from "./base64";

describe("base64", () => {
  it.each([
    ["", []],
    ["AA==", [0]],
    ["AAE=", [0, 1]],
    ["/+8A", [255, 239, 0]],
    ["AB==", [0]],
  ])("decodes %j", (text, bytes) => {
    expect(Array.from(base64ToBytes(text))).toEqual(bytes);
  });

  it.each(["A", "A===", "AA=A", "=AAA", "AA AA", "AA-_", "AAA", "AAAA="])("refuses %j", (text) => {
    expect(() => base64ToBytes(text)).toThrow(new TypeError("Invalid base64 payload."));
  });

  it("round-trips any bytes and matches the platform encoder", () => {
    fc.assert(
      fc.property(fc.uint8Array({ maxLength: 64 }), (bytes) => {
        const text = bytesToBase64(bytes);
        expect(text).toBe(Buffer.from(bytes).toString("base64"));
        expect(Array.from(base64ToBytes(text))).toEqual(Array.from(bytes));
      }),
    );
  });
});
