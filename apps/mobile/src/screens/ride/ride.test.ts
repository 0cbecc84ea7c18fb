import { describe, expect, it } from "vitest";
import { editable, keyboardControl } from "../../../../desktop/web/src/ports/keyboard";
import { rideKeyIntent, type RideKeyControl, type RideKeyEvent } from "./keyboard";
import { ridePlotHeight } from "./layout";
import { clampSeekTick, seekTickAt } from "./seek";

describe("seek tick from a pointer", () => {
  it.each([
    ["on a 5 s step", 50, 100, 600, [], 300],
    ["rounded to the nearest step", 50.4, 100, 600, [], 300],
    ["up to the next step", 50.5, 100, 600, [], 305],
    ["clamped left", -20, 100, 600, [], 0],
    ["clamped to the last second", 140, 100, 600, [], 599],
    ["snapped within 6 px", 100, 200, 600, [312], 312],
    ["not snapped past 6 px", 100, 200, 600, [319], 300],
    ["nearest of two starts", 100, 200, 600, [291, 306], 306],
    ["the later start on a tie", 100, 200, 600, [297, 303], 303],
    ["zero width", 10, 0, 600, [], null],
    ["a one-second workout", 10, 100, 1, [], null],
  ])("%s", (_, x, width, total, starts, tick) => {
    expect(seekTickAt(x, width, total, starts)).toBe(tick);
  });

  it.each([
    [-30, 600, 0],
    [620, 600, 599],
    [12.6, 600, 13],
    [5, 0, 0],
  ])("clamps %d of %d to %d", (tick, total, clamped) => {
    expect(clampSeekTick(tick, total)).toBe(clamped);
  });
});

describe("ride keyboard", () => {
  const controls: RideKeyControl<string>[] = [
    { id: "pause", enabled: true, intent: "manualPause" },
    { id: "intensity-down", enabled: false, intent: "down" },
    { id: "intensity-up", enabled: true, intent: "up" },
  ];
  const key = (code: string, change: Partial<RideKeyEvent> = {}): RideKeyEvent => ({
    code,
    repeat: false,
    isComposing: false,
    defaultPrevented: false,
    metaKey: false,
    ctrlKey: false,
    altKey: false,
    target: document.body,
    ...change,
  });
  const element = (html: string) => {
    const host = document.createElement("div");
    host.innerHTML = html;
    document.body.append(host);
    return host.querySelector("[data-target]")!;
  };

  it.each<[string, RideKeyEvent, boolean, string | undefined]>([
    ["Space pauses", key("Space"), false, "manualPause"],
    ["Equal raises", key("Equal"), false, "up"],
    ["the pad's plus raises", key("NumpadAdd"), false, "up"],
    ["a disabled control does nothing", key("Minus"), false, undefined],
    ["an unmapped key", key("KeyA"), false, undefined],
    ["a repeat", key("Space", { repeat: true }), false, undefined],
    ["composition", key("Space", { isComposing: true }), false, undefined],
    ["already handled", key("Space", { defaultPrevented: true }), false, undefined],
    ["Command+Space", key("Space", { metaKey: true }), false, undefined],
    ["Control", key("Equal", { ctrlKey: true }), false, undefined],
    ["Alt", key("Equal", { altKey: true }), false, undefined],
    [
      "typing in a field",
      key("Equal", { target: element("<input data-target>") }),
      false,
      undefined,
    ],
    [
      "inside editable content",
      key("Space", { target: element("<div contenteditable='true'><b data-target>x</b></div>") }),
      false,
      undefined,
    ],
    ["a dialog is open", key("Space"), true, undefined],
    [
      "Space on a button",
      key("Space", { target: element("<button data-target>Go</button>") }),
      false,
      undefined,
    ],
    [
      "Space on a link",
      key("Space", { target: element("<a href='#' data-target>Go</a>") }),
      false,
      undefined,
    ],
    [
      "plus on a button",
      key("Equal", { target: element("<button data-target>Go</button>") }),
      false,
      "up",
    ],
  ])("%s", (_, event, dialogOpen, intent) => {
    expect(rideKeyIntent(event, { controls, dialogOpen, keyboardControl, editable })).toBe(intent);
  });
});

describe("profile plot height", () => {
  it.each([
    [700, 91],
    [724, 94],
    [725, 131],
    [840, 151],
    [1200, 180],
  ])("a window %i high plots %i", (height, plot) => {
    expect(ridePlotHeight(height)).toBe(plot);
  });
});
