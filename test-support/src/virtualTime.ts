/** One opaque timer handle of a virtual clock. */
export interface VirtualTimerHandle {
  readonly virtualTimer: number;
}

/** Set and clear of time-outs and intervals on virtual time; clearing a foreign value does nothing. */
export interface VirtualTimers {
  setTimeout(callback: () => void, delayMs: number): VirtualTimerHandle;
  clearTimeout(handle: unknown): void;
  setInterval(callback: () => void, periodMs: number): VirtualTimerHandle;
  clearInterval(handle: unknown): void;
}

/** A monotonic clock, a wall clock and timers that move only when a test advances them. */
export interface VirtualTime {
  /** Monotonic milliseconds since the clock was made (plus its start). */
  now(): number;
  /** Wall-clock milliseconds since the epoch. */
  wallNow(): number;
  readonly timers: VirtualTimers;
  /** Runs every timer due within `ms`, in due order (ties by creation), settling promises before and after each. */
  advance(ms: number): Promise<void>;
  /** Advances to the next due timer and runs it; false when none is pending. */
  next(): Promise<boolean>;
  /** Lets pending promise callbacks run without moving time. */
  settle(): Promise<void>;
  /** Number of timers still pending. */
  pending(): number;
  /** Moves the wall clock alone (a clock change on the machine); monotonic time and timers stay. */
  shiftWall(ms: number): void;
}

export interface VirtualTimeOptions {
  readonly monotonicStartMs?: number;
  readonly wallStartMs?: number;
}

interface Entry {
  readonly id: number;
  due: number;
  readonly periodMs: number | null;
  readonly callback: () => void;
}

const SETTLE_ROUNDS = 20;

async function settleMicrotasks(): Promise<void> {
  for (let i = 0; i < SETTLE_ROUNDS; i++) await Promise.resolve();
  await new Promise<void>((resolve) => setImmediate(resolve));
}

/** Creates a virtual clock; nothing runs until `advance`, `next` or `settle` is awaited. */
export function createVirtualTime(options: VirtualTimeOptions = {}): VirtualTime {
  let monotonic = options.monotonicStartMs ?? 0;
  let wallOffset = (options.wallStartMs ?? Date.UTC(2025, 2, 3, 9, 0, 0)) - monotonic;
  let nextId = 1;
  const entries = new Map<number, Entry>();

  const handleId = (handle: unknown): number | null =>
    typeof handle === "object" &&
    handle !== null &&
    typeof (handle as VirtualTimerHandle).virtualTimer === "number"
      ? (handle as VirtualTimerHandle).virtualTimer
      : null;

  const schedule = (
    callback: () => void,
    delayMs: number,
    periodMs: number | null,
  ): VirtualTimerHandle => {
    const delay = Number.isFinite(delayMs) && delayMs > 0 ? delayMs : 0;
    const id = nextId++;
    entries.set(id, { id, due: monotonic + delay, periodMs, callback });
    return Object.freeze({ virtualTimer: id });
  };
  const clear = (handle: unknown): void => {
    const id = handleId(handle);
    if (id !== null) entries.delete(id);
  };

  const earliest = (limit: number): Entry | null => {
    let best: Entry | null = null;
    for (const entry of entries.values()) {
      if (entry.due > limit) continue;
      if (best === null || entry.due < best.due || (entry.due === best.due && entry.id < best.id))
        best = entry;
    }
    return best;
  };

  const fire = (entry: Entry): void => {
    monotonic = Math.max(monotonic, entry.due);
    if (entry.periodMs === null) entries.delete(entry.id);
    else entry.due += Math.max(1, entry.periodMs);
    entry.callback();
  };

  return {
    now: () => monotonic,
    wallNow: () => monotonic + wallOffset,
    timers: {
      setTimeout: (callback, delayMs) => schedule(callback, delayMs, null),
      clearTimeout: clear,
      setInterval: (callback, periodMs) => schedule(callback, periodMs, periodMs),
      clearInterval: clear,
    },
    async advance(ms) {
      const target = monotonic + Math.max(0, ms);
      await settleMicrotasks();
      for (let entry = earliest(target); entry !== null; entry = earliest(target)) {
        fire(entry);
        await settleMicrotasks();
      }
      monotonic = target;
      await settleMicrotasks();
    },
    async next() {
      await settleMicrotasks();
      const entry = earliest(Number.POSITIVE_INFINITY);
      if (entry === null) return false;
      fire(entry);
      await settleMicrotasks();
      return true;
    },
    settle: settleMicrotasks,
    pending: () => entries.size,
    shiftWall(ms) {
      wallOffset += ms;
    },
  };
}
