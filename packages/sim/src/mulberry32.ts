export interface SeededGenerator {
  /** A value in [0, 1). */
  next(): number;
  /** An integer in [min, max]. */
  nextInteger(min: number, max: number): number;
}

/** The Mulberry32 generator over a 32-bit state. */
export function createMulberry32(seed: number): SeededGenerator {
  let state = seed >>> 0;
  const next = (): number => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return Object.freeze({
    next,
    nextInteger: (min: number, max: number) => min + Math.floor(next() * (max - min + 1)),
  });
}
