import { createHash } from "node:crypto";
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { sha256Bytes, sha256Text } from "./sha256";

const nodeHex = (data: string | Uint8Array): string =>
  createHash("sha256").update(data).digest("hex");

describe("sha256", () => {
  it.each([
    ["", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"],
    ["abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"],
    [
      "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
      "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
    ],
  ])("meets the published vector for %j", (text, hex) => {
    expect(sha256Text(text)).toBe(hex);
  });

  it("hashes an unpaired surrogate like U+FFFD", () => {
    expect(sha256Text("a\ud800b")).toBe(sha256Text("a\ufffdb"));
    expect(sha256Text("\udc00")).toBe(sha256Text("\ufffd"));
    expect(sha256Text("\ud83d\ude00")).toBe(nodeHex(Buffer.from([0xf0, 0x9f, 0x98, 0x80])));
  });

  it("agrees with node's crypto on random texts, lone surrogates included", () => {
    const codeUnits = fc
      .array(
        fc.oneof(fc.integer({ min: 0, max: 0xffff }), fc.integer({ min: 0xd800, max: 0xdfff })),
        {
          maxLength: 200,
        },
      )
      .map((units) => String.fromCharCode(...units));
    fc.assert(
      fc.property(fc.oneof(codeUnits, fc.string({ unit: "binary", maxLength: 150 })), (text) => {
        expect(sha256Text(text)).toBe(nodeHex(text));
      }),
      { numRuns: 500 },
    );
  });

  it("agrees with node's crypto on bytes around block boundaries", () => {
    for (const length of [0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000]) {
      const bytes = Uint8Array.from({ length }, (_, i) => (i * 31 + 7) & 0xff);
      expect(sha256Bytes(bytes)).toBe(nodeHex(bytes));
    }
    fc.assert(
      fc.property(
        fc.uint8Array({ maxLength: 300 }),
        (bytes) => sha256Bytes(bytes) === nodeHex(bytes),
      ),
    );
  });
});
