import { ENGINE_COUNTDOWN_MS } from "@corvanta/domain";

export type CountdownPhase = "idle" | "running" | "finished" | "cancelled";

/** The countdown's frozen state. */
export interface Countdown {
  readonly phase: CountdownPhase;
  readonly remainingMs: number;
  readonly endsAtMs: number | null;
}

/** The countdown before a confirmation. */
export const IDLE_COUNTDOWN: Countdown = Object.freeze({ phase: "idle", remainingMs: ENGINE_COUNTDOWN_MS, endsAtMs: null });

/** The countdown's transitions on a monotonic clock; each returns the next frozen value. */
export interface CountdownMachine {
  start(): Countdown;
  tick(current: Countdown): Countdown;
  cancel(current: Countdown): Countdown;
}

/** The 3000 ms countdown on the given monotonic clock. */
export function createCountdown(now: () => number): CountdownMachine {
  return {
    start: () => Object.freeze({ phase: "running", remainingMs: ENGINE_COUNTDOWN_MS, endsAtMs: now() + ENGINE_COUNTDOWN_MS }),
    tick(current) {
      if (current.phase !== "running" || current.endsAtMs === null) return current;
      const remainingMs = Math.min(current.remainingMs, Math.max(0, current.endsAtMs - now()));
      return Object.freeze({ ...current, remainingMs, phase: remainingMs === 0 ? "finished" : "running" });
    },
    cancel: (current) => (current.phase === "running" ? Object.freeze({ ...current, phase: "cancelled" }) : current),
  };
}

/** Whole seconds left, rounded up. */
export const countdownSeconds = (countdown: Countdown): number => Math.ceil(countdown.remainingMs / 1000);
