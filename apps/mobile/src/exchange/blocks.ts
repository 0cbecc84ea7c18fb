/** One block of an interval workout: whole seconds, start and end in percent of FTP. */
export interface IntervalBlock {
  readonly durationSeconds: number;
  readonly startFtpPercent: number;
  readonly endFtpPercent: number;
}

/** A block; steady unless `end` differs from `start`. */
export function block(durationSeconds: number, start: number, end = start): IntervalBlock {
  return { durationSeconds, startFtpPercent: start, endFtpPercent: end };
}

const MAX_BLOCKS = 1000;
const MIN_TOTAL = 60;
const MAX_TOTAL = 21_600;
const MAX_PERCENT = 300;

const validPercent = (value: number) =>
  Number.isFinite(value) && value >= 0 && value <= MAX_PERCENT;

/** At most 1,000 blocks of whole positive seconds, 60 s to 6 h in all, percents 0 to 300. */
export function validBlocks(blocks: readonly IntervalBlock[]): boolean {
  if (blocks.length > MAX_BLOCKS) return false;
  let total = 0;
  for (const b of blocks) {
    if (!Number.isInteger(b.durationSeconds) || b.durationSeconds <= 0) return false;
    if (!validPercent(b.startFtpPercent) || !validPercent(b.endFtpPercent)) return false;
    total += b.durationSeconds;
  }
  return total >= MIN_TOTAL && total <= MAX_TOTAL;
}

/** The blocks a new interval workout starts with: warm up, effort, recover, cool down. */
export const templates = Object.freeze({
  warmUp: block(300, 45, 70),
  effort: block(180, 95),
  recover: block(120, 55),
  coolDown: block(300, 65, 40),
});
