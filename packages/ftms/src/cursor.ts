import { err, issue, ok, type Result } from "@corvanta/domain";

export type Bytes = Uint8Array | readonly number[];

export interface ByteCursor {
  remaining(): number;
  readU8(path: string): Result<number>;
  readU16(path: string): Result<number>;
  readS16(path: string): Result<number>;
  readU24(path: string): Result<number>;
  readU32(path: string): Result<number>;
}

/** A forward little-endian reader that does not move on a short read. */
export function ByteCursor(bytes: Bytes): ByteCursor {
  let offset = 0;
  const read = (size: number, path: string, signed = false): Result<number> => {
    const left = bytes.length - offset;
    if (left < size)
      return err([issue(path, "truncated", `expected ${size} byte(s), found ${left}`)]);
    let value = 0;
    for (let i = size - 1; i >= 0; i--) value = value * 256 + (bytes[offset + i]! & 0xff);
    offset += size;
    if (signed && value >= 2 ** (size * 8 - 1)) value -= 2 ** (size * 8);
    return ok(value);
  };
  return {
    remaining: () => bytes.length - offset,
    readU8: (path) => read(1, path),
    readU16: (path) => read(2, path),
    readS16: (path) => read(2, path, true),
    readU24: (path) => read(3, path),
    readU32: (path) => read(4, path),
  };
}

export function writeU8(value: number): Uint8Array {
  return Uint8Array.of(value & 0xff);
}

export function writeS16LE(value: number): Uint8Array {
  const v = value & 0xffff;
  return Uint8Array.of(v & 0xff, v >> 8);
}

export function trailingBytes(count: number): Result<never> {
  return err([issue("$", "format", `expected payload to end, found ${count} trailing byte(s)`)]);
}
