import { contentFromRows } from "@corvanta/domain";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { setInterfaceLocaleProvider } from "../../strings/index";
import { ThemeScope } from "../../theme/index";
import { Colors } from "../../theme/tokens";
import { versionIdOf } from "../testing";
import { riddenBuckets } from "./profile";
import { ProfileStrip, type ProfileStripProps } from "./ProfileStrip";

beforeAll(() => setInterfaceLocaleProvider(() => "en"));
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

// 600 s: warm-up 300 s, interval from 300, cool-down from 480; the chart is 600 px wide (plus the gutter).
const content = contentFromRows(versionIdOf(3), [
  [300, 50],
  [180, 100],
  [120, 60],
]);
const props = (change: Partial<ProfileStripProps> = {}): ProfileStripProps => ({
  content,
  ftpWatts: 200,
  actualByTick: [],
  actualVersion: 0,
  elapsedSeconds: 200,
  remainingSeconds: 400,
  seek: null,
  seekable: true,
  intervalStarts: [0, 300, 480],
  plotHeight: 91,
  onPreviewSeek: vi.fn(),
  ...change,
});
const drawn = (shown: ProfileStripProps) =>
  render(
    <ThemeScope scope="ride">
      <ProfileStrip {...shown} />
    </ThemeScope>,
  );

describe("profile strip", () => {
  it("previews once per distinct 5-second step of a drag and snaps near an interval start", () => {
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue({
      left: 0,
      width: 629,
      top: 0,
      height: 91,
    } as DOMRect);
    const shown = props();
    drawn(shown);
    const strip = screen.getByRole("slider");
    fireEvent.pointerDown(strip, { clientX: 100, pointerId: 1 });
    for (const x of [101, 102, 103, 106, 110, 296, 305])
      fireEvent.pointerMove(strip, { clientX: x, pointerId: 1 });
    fireEvent.pointerUp(strip, { pointerId: 1 });
    fireEvent.pointerMove(strip, { clientX: 400, pointerId: 1 });
    expect(vi.mocked(shown.onPreviewSeek).mock.calls.map(([tick]) => tick)).toEqual([
      100, 105, 110, 300,
    ]);
  });

  it("nudges by 30 s from the seek tick and announces the clock", () => {
    const shown = props({ seek: { tick: 590, back: false } });
    drawn(shown);
    const strip = screen.getByRole("slider");
    expect(strip.getAttribute("aria-valuetext")).toBe("9:50");
    fireEvent.keyDown(strip, { key: "ArrowRight" });
    fireEvent.keyDown(strip, { key: "ArrowLeft" });
    expect(vi.mocked(shown.onPreviewSeek).mock.calls).toEqual([[599], [560]]);
  });

  it("draws a seek back in the danger colour and a forward one in the accent", () => {
    const colour = (back: boolean) => {
      drawn(props({ seek: { tick: 100, back } }));
      const marker = screen.getByTestId("seek-marker").style.background;
      cleanup();
      return marker;
    };
    const hex = (css: string) => css.toLowerCase();
    expect([hex(colour(true)), hex(colour(false))]).toEqual([
      hex(Colors.ride.danger),
      hex(Colors.ride.accent),
    ]);
  });

  it("is a plain image when the ride cannot seek", () => {
    drawn(props({ seekable: false }));
    expect(screen.getByRole("img").getAttribute("aria-label")).toBe("Elapsed 3:20, Remaining 6:40");
    expect(screen.queryByRole("slider")).toBeNull();
  });

  it("rebuckets ridden power only on a new version or cursor bucket", () => {
    const ridden = Array.from({ length: 200 }, () => 200);
    const { rerender } = drawn(props({ actualByTick: ridden, actualVersion: 1 }));
    const count = () => screen.getAllByTestId("strip-ridden").length;
    const before = count();
    const more = [...ridden, 200, 200, 200];
    const again = (change: Partial<ProfileStripProps>) =>
      rerender(
        <ThemeScope scope="ride">
          <ProfileStrip {...props({ actualByTick: more, ...change })} />
        </ThemeScope>,
      );
    again({ actualVersion: 1, elapsedSeconds: 201 });
    expect(count()).toBe(before);
    again({ actualVersion: 2, elapsedSeconds: 203 });
    expect(count()).toBeGreaterThan(before);
  });
});

describe("ridden buckets", () => {
  it.each([
    ["before the first sample", [200], 0, 200, []],
    ["without an FTP", [200], 1, null, [null]],
  ])("%s", (_, actual, version, ftp, expected) => {
    expect(riddenBuckets(actual, version, ftp, 120).slice(0, expected.length)).toEqual(expected);
  });

  it("gives percents of FTP", () => {
    expect(riddenBuckets([100, null, 300], 1, 200, 120).slice(0, 4)).toEqual([50, null, 150, null]);
  });
});
