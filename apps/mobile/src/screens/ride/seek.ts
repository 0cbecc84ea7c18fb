/** Seconds a drag over the profile moves in. */
export const SEEK_STEP_SECONDS = 5;
/** Seconds an assistive increment or decrement moves the seek. */
export const SEEK_NUDGE_SECONDS = 30;
/** Pixels within which an interval start captures the pointer. */
export const SEEK_SNAP_PX = 6;

/** A tick rounded and clamped to 0 .. total - 1. */
export function clampSeekTick(tick: number, totalSeconds: number): number {
  const last = Math.max(0, Math.floor(totalSeconds) - 1);
  if (!Number.isFinite(tick)) return 0;
  return Math.min(last, Math.max(0, Math.round(tick)));
}

/**
 * The seek tick under a pointer: 5-second steps, snapped to the nearest interval start within 6 px
 * (the later start on a tie); null for a non-positive width or a workout of at most 1 second.
 */
export function seekTickAt(
  x: number,
  width: number,
  totalSeconds: number,
  intervalStarts: readonly number[],
): number | null {
  if (!(width > 0) || !(totalSeconds > 1) || !Number.isFinite(x)) return null;
  const position = Math.min(1, Math.max(0, x / width)) * totalSeconds;
  const reach = (SEEK_SNAP_PX * totalSeconds) / width;
  let candidate = Math.round(position / SEEK_STEP_SECONDS) * SEEK_STEP_SECONDS;
  let nearest = Infinity;
  for (const start of intervalStarts) {
    const distance = Math.abs(start - position);
    if (distance <= reach && (distance < nearest || (distance === nearest && start > candidate))) {
      nearest = distance;
      candidate = start;
    }
  }
  return clampSeekTick(candidate, totalSeconds);
}
