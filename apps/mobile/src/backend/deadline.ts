/** The time-out and interval functions a deadline runs on; the platform's by default. */
export interface Timers {
  setTimeout(callback: () => void, delayMs: number): unknown;
  clearTimeout(handle: unknown): void;
}

/** The platform's own timers. */
export const platformTimers: Timers = {
  setTimeout: (callback, delayMs) => globalThis.setTimeout(callback, delayMs),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/** The marker `settleWithin` answers when its time runs out first. */
export const TIMED_OUT: unique symbol = Symbol("timed out");

/** The promise's value, or `TIMED_OUT` after ms; a rejection passes through. The timer is always cleared. */
export async function settleWithin<T>(
  promise: Promise<T>,
  ms: number,
  timers: Timers = platformTimers,
): Promise<T | typeof TIMED_OUT> {
  let handle: unknown;
  const expiry = new Promise<typeof TIMED_OUT>((resolve) => {
    handle = timers.setTimeout(() => resolve(TIMED_OUT), ms);
  });
  try {
    return await Promise.race([promise, expiry]);
  } finally {
    timers.clearTimeout(handle);
  }
}

/** fn's value, or `fallback` when it rejects, the outer signal aborts or ms pass; fn's signal aborts then. */
export async function withinCallDeadline<T, F>(
  outer: AbortSignal | undefined,
  ms: number,
  fallback: F,
  fn: (signal: AbortSignal) => Promise<T>,
  timers: Timers = platformTimers,
): Promise<T | F> {
  const inner = new AbortController();
  const abortInner = () => inner.abort(outer?.reason);
  let handle: unknown;
  const deadline = new Promise<F>((resolve) => {
    inner.signal.addEventListener("abort", () => resolve(fallback), { once: true });
    handle = timers.setTimeout(() => inner.abort(new DOMException("Deadline passed", "TimeoutError")), ms);
  });
  if (outer?.aborted) abortInner();
  else outer?.addEventListener("abort", abortInner, { once: true });
  try {
    const work = inner.signal.aborted
      ? deadline
      : fn(inner.signal).catch(() => fallback);
    return await Promise.race([work, deadline]);
  } finally {
    timers.clearTimeout(handle);
    outer?.removeEventListener("abort", abortInner);
  }
}
