/** Timers that answer opaque handles and ignore any handle they did not give out. */
export interface TimerPort {
  setTimeout(callback: () => void, delayMs: number): unknown;
  clearTimeout(handle: unknown): void;
}

/** A timer port over the web view's timers. */
export function createTimerPort(
  base: {
    setTimeout(callback: () => void, delayMs: number): unknown;
    clearTimeout(handle: unknown): void;
  } = {
    setTimeout: (callback, delayMs) => globalThis.setTimeout(callback, delayMs),
    clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
  },
): TimerPort {
  const live = new Map<object, unknown>();
  return {
    setTimeout(callback, delayMs) {
      const handle = Object.freeze({});
      live.set(
        handle,
        base.setTimeout(() => {
          live.delete(handle);
          callback();
        }, delayMs),
      );
      return handle;
    },
    clearTimeout(handle) {
      if (typeof handle !== "object" || handle === null || !live.has(handle)) return;
      base.clearTimeout(live.get(handle));
      live.delete(handle);
    },
  };
}
