import { describe, expect, it } from "vitest";
import { routeHidesTabBar, shortcutTab, tabBarEntries, type ShortcutKey } from "./tabs";

describe("tabBarEntries", () => {
  it.each([
    [false, [false, false, false, false, false]],
    [true, [true, true, false, true, true]],
  ])("blocked %s disables every tab but the ride", (blocked, disabled) => {
    const entries = tabBarEntries(blocked);
    expect(entries.map((entry) => [entry.name, entry.href, entry.raised])).toEqual([
      ["home", "/", false],
      ["library", "/library", false],
      ["ride", "/ride", true],
      ["history", "/history", false],
      ["settings", "/settings", false],
    ]);
    expect(entries.map((entry) => entry.disabled)).toEqual(disabled);
  });
});

describe("routeHidesTabBar", () => {
  it.each<[[string?, string?], boolean]>([
    [["history", "[rideId]"], true],
    [["history", "index"], false],
    [["(library)", "workout"], true],
    [["(library)", "create-workout"], true],
    [["(library)", "preflight"], true],
    [["(library)", "results"], true],
    [["(library)", "library"], false],
    [["(library)"], false],
    [["settings"], false],
    [["ride"], false],
    [["workout", "(library)"], false],
    [[], false],
  ])("%j hides the bar: %s", (segments, hides) => {
    expect(routeHidesTabBar(segments)).toBe(hides);
  });
});

describe("shortcutTab", () => {
  const press = (patch: Partial<ShortcutKey>): ShortcutKey => ({
    code: "Digit3",
    metaKey: false,
    ctrlKey: false,
    altKey: false,
    shiftKey: false,
    repeat: false,
    isComposing: false,
    defaultPrevented: false,
    editableTarget: false,
    dialogOpen: false,
    ...patch,
  });
  it.each<[string, Partial<ShortcutKey>, "macos" | "windows", number | null]>([
    ["Cmd+3 on macOS", { metaKey: true }, "macos", 2],
    ["Ctrl+3 on macOS", { ctrlKey: true }, "macos", null],
    ["Ctrl+3 elsewhere", { ctrlKey: true }, "windows", 2],
    ["Cmd+3 elsewhere", { metaKey: true }, "windows", null],
    ["Cmd+1", { metaKey: true, code: "Digit1" }, "macos", 0],
    ["Cmd+5", { metaKey: true, code: "Digit5" }, "macos", 4],
    ["Cmd+6", { metaKey: true, code: "Digit6" }, "macos", null],
    ["Cmd+0", { metaKey: true, code: "Digit0" }, "macos", null],
    ["a numpad digit", { metaKey: true, code: "Numpad3" }, "macos", null],
    ["Cmd+Shift+3", { metaKey: true, shiftKey: true }, "macos", null],
    ["Cmd+Alt+3", { metaKey: true, altKey: true }, "macos", null],
    ["a repeat", { metaKey: true, repeat: true }, "macos", null],
    ["during composition", { metaKey: true, isComposing: true }, "macos", null],
    ["an event already handled", { metaKey: true, defaultPrevented: true }, "macos", null],
    ["inside a text field", { metaKey: true, editableTarget: true }, "macos", null],
    ["with a dialog open", { metaKey: true, dialogOpen: true }, "macos", null],
    ["the digit alone", {}, "macos", null],
  ])("%s opens tab %s", (_name, patch, platform, tab) => {
    expect(shortcutTab(press(patch), platform)).toBe(tab);
  });
});
