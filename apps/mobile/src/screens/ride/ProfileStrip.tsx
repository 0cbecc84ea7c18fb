import { useMemo, useRef, type KeyboardEvent, type PointerEvent } from "react";
import type { RideContent } from "@corvanta/domain";
import { useStrings } from "../../strings/index";
import {
  formatClock,
  formatDuration,
  RIDE_ZONE_PALETTE,
  useTheme,
  zoneColor,
} from "../../theme/index";
import { barHeight, plannedStrip, riddenBuckets, stripScale } from "./profile";
import { clampSeekTick, SEEK_NUDGE_SECONDS, seekTickAt } from "./seek";

const GUTTER = 29;
const DASHES = 32;

export type ProfileStripProps = {
  content: RideContent;
  ftpWatts: number | null;
  actualByTick: readonly (number | null)[];
  actualVersion: number;
  elapsedSeconds: number;
  remainingSeconds: number;
  seek: { readonly tick: number; readonly back: boolean } | null;
  seekable: boolean;
  /** Interval start ticks a drag snaps to. */
  intervalStarts: readonly number[];
  plotHeight: number;
  onPreviewSeek: (tick: number | null) => void;
};

/**
 * The workout's planned bars with the ridden power over them, the FTP line, the cursor and the seek preview;
 * when seekable a drag previews one seek per distinct 5-second step. Ridden bars are rebucketed only when the
 * store's ridden version or the cursor bucket changes.
 */
export function ProfileStrip({
  content,
  ftpWatts,
  actualByTick,
  actualVersion,
  elapsedSeconds,
  remainingSeconds,
  seek,
  seekable,
  intervalStarts,
  plotHeight,
  onPreviewSeek,
}: ProfileStripProps) {
  const c = useStrings().cockpit;
  const palette = useTheme();
  const strip = useMemo(() => plannedStrip(content), [content]);
  const cursorBucket = stripScale(strip, [], elapsedSeconds).cursor;
  const latest = useRef(actualByTick);
  latest.current = actualByTick;
  const ridden = useMemo(
    () => riddenBuckets(latest.current, actualVersion, ftpWatts, strip.total),
    // The ridden array is read through the ref: only a new version or bucket needs new bars.
    [actualVersion, cursorBucket, ftpWatts, strip],
  );
  const { maximum, progress } = stripScale(strip, ridden, elapsedSeconds);
  const ftpY = (100 / maximum) * plotHeight;
  const label = `${c.elapsed} ${formatDuration(elapsedSeconds)}, ${c.remaining} ${formatDuration(remainingSeconds)}`;
  const lastSent = useRef<number | null>(null);
  const dragging = useRef(false);

  const previewAt = (event: PointerEvent<HTMLDivElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    const tick = seekTickAt(
      event.clientX - box.left,
      box.width - GUTTER,
      strip.total,
      intervalStarts,
    );
    if (tick === null || tick === lastSent.current) return;
    lastSent.current = tick;
    onPreviewSeek(tick);
  };
  const now = seek?.tick ?? elapsedSeconds;
  const nudge = (delta: number) => onPreviewSeek(clampSeekTick(now + delta, strip.total));
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const delta = { ArrowRight: 1, ArrowUp: 1, ArrowLeft: -1, ArrowDown: -1 }[event.key];
    if (delta === undefined) return;
    event.preventDefault();
    nudge(delta * SEEK_NUDGE_SECONDS);
  };
  const seekColour = seek?.back ? palette.danger : palette.accent;
  const seekAt = seek !== null && strip.total > 0 ? Math.min(1, seek.tick / strip.total) : null;

  const interactive = seekable
    ? {
        role: "slider",
        tabIndex: 0,
        "aria-valuemin": 0,
        "aria-valuemax": Math.max(0, strip.total - 1),
        "aria-valuenow": now,
        "aria-valuetext": formatClock(now),
        "aria-description": c.seekHint,
        onKeyDown,
        onPointerDown: (event: PointerEvent<HTMLDivElement>) => {
          dragging.current = true;
          lastSent.current = null;
          event.currentTarget.setPointerCapture?.(event.pointerId);
          previewAt(event);
        },
        onPointerMove: (event: PointerEvent<HTMLDivElement>) => {
          if (dragging.current) previewAt(event);
        },
        onPointerUp: () => {
          dragging.current = false;
        },
        onPointerCancel: () => {
          dragging.current = false;
        },
      }
    : { role: "img" };

  return (
    <div
      {...interactive}
      aria-label={label}
      data-testid="profile-strip"
      style={{
        display: "flex",
        height: plotHeight,
        touchAction: "none",
        cursor: seekable ? "pointer" : "default",
      }}
    >
      <div style={{ position: "relative", flex: 1, height: plotHeight }}>
        <div style={{ display: "flex", alignItems: "flex-end", height: "100%", gap: 1 }}>
          {strip.planned.map((value, at) => {
            const zone = strip.zones[at] ?? null;
            const riddenValue = ridden[at] ?? null;
            return (
              <div
                key={at}
                data-testid="strip-bucket"
                style={{
                  position: "relative",
                  flex: 1,
                  height: "100%",
                  display: "flex",
                  alignItems: "flex-end",
                }}
              >
                <div
                  style={{
                    width: "100%",
                    height: barHeight(value, maximum, plotHeight),
                    background:
                      zone === null ? palette.textSecondary : zoneColor(zone, RIDE_ZONE_PALETTE),
                    opacity: at < cursorBucket ? 0.4 : 1,
                  }}
                />
                {riddenValue !== null ? (
                  <div
                    data-testid="strip-ridden"
                    style={{
                      position: "absolute",
                      bottom: 0,
                      left: "35%",
                      width: "30%",
                      height: barHeight(riddenValue, maximum, plotHeight),
                      background: palette.text,
                    }}
                  />
                ) : null}
              </div>
            );
          })}
        </div>
        <div
          aria-hidden
          style={{
            position: "absolute",
            left: 0,
            right: 0,
            bottom: ftpY,
            height: 1,
            display: "flex",
            gap: 3,
          }}
        >
          {Array.from({ length: DASHES }, (_, i) => (
            <div key={i} style={{ flex: 1, background: palette.textSecondary }} />
          ))}
        </div>
        {seekAt !== null ? (
          <>
            <div
              aria-hidden
              data-testid="seek-band"
              style={{
                position: "absolute",
                top: 0,
                bottom: 0,
                left: `${Math.min(seekAt, progress) * 100}%`,
                width: `${Math.abs(seekAt - progress) * 100}%`,
                background: seekColour,
                opacity: 0.3,
              }}
            />
            <div
              aria-hidden
              data-testid="seek-marker"
              style={{
                position: "absolute",
                top: 0,
                bottom: 0,
                width: 3,
                left: `${seekAt * 100}%`,
                background: seekColour,
              }}
            />
          </>
        ) : null}
        <div
          aria-hidden
          style={{
            position: "absolute",
            top: 0,
            bottom: 0,
            width: 3,
            left: `${progress * 100}%`,
            background: palette.text,
          }}
        />
      </div>
      <div aria-hidden style={{ position: "relative", width: GUTTER }}>
        <span
          style={{
            position: "absolute",
            right: 0,
            bottom: Math.min(ftpY - 7, plotHeight - 14),
            fontSize: 11,
            lineHeight: "14px",
            color: palette.textSecondary,
          }}
        >
          {c.ftpLine}
        </span>
      </div>
    </div>
  );
}
