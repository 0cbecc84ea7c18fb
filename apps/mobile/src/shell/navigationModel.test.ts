import { describe, expect, it } from "vitest";
import {
  EMPTY_NAVIGATION,
  arrive,
  backTarget,
  leaveTab,
  type ArrivalKind,
  type NavigationState,
} from "./navigationModel";
import type { TabName } from "./tabs";

const SHAPES = {
  home: { root: "/", stacked: false },
  library: { root: "/library", stacked: true },
  settings: { root: "/settings", stacked: false },
} as const;

function walk(steps: readonly [keyof typeof SHAPES, string, ArrivalKind?][]): NavigationState {
  return steps.reduce(
    (state, [tab, href, how = "push"]) => arrive(state, tab as TabName, SHAPES[tab], href, how),
    EMPTY_NAVIGATION,
  );
}

describe("arrive", () => {
  it.each<
    [string, [keyof typeof SHAPES, string, ArrivalKind?][], Partial<Record<TabName, string[]>>]
  >([
    [
      "pushes above the root",
      [
        ["library", "/library"],
        ["library", "/workout/1"],
        ["library", "/workout/2"],
      ],
      { library: ["/library", "/workout/1", "/workout/2"] },
    ],
    [
      "pops back to an address in the stack",
      [
        ["library", "/library"],
        ["library", "/workout/1"],
        ["library", "/workout/2"],
        ["library", "/workout/1"],
      ],
      { library: ["/library", "/workout/1"] },
    ],
    [
      "a replacement swaps the top",
      [
        ["library", "/library"],
        ["library", "/workout/1"],
        ["library", "/workout/2", "replace"],
      ],
      { library: ["/library", "/workout/2"] },
    ],
    [
      "the root address resets a deep-linked stack",
      [
        ["library", "/workout/1"],
        ["library", "/workout/2"],
        ["library", "/library"],
      ],
      { library: ["/library"] },
    ],
    [
      "a tab without a stack holds one screen",
      [
        ["settings", "/settings"],
        ["settings", "/settings?section=ftp"],
      ],
      { settings: ["/settings?section=ftp"] },
    ],
  ])("%s", (_name, steps, stacks) => {
    expect(walk(steps).stacks).toEqual(stacks);
  });

  it("returns the same state when nothing changes, so the layout does not re-render", () => {
    const state = walk([["library", "/library"]]);
    expect(arrive(state, "library", SHAPES.library, "/library", "pop")).toBe(state);
  });
});

describe("backTarget", () => {
  it("pops within the stack, then goes to the top of the previous tab, then has nowhere to go", () => {
    let state = walk([
      ["home", "/"],
      ["library", "/library"],
      ["library", "/workout/1"],
      ["settings", "/settings"],
      ["library", "/workout/1"],
    ]);
    expect(backTarget(state, "library")).toEqual({ href: "/library", leavesTab: false });
    state = walk([
      ["home", "/"],
      ["library", "/library"],
      ["settings", "/settings"],
    ]);
    expect(backTarget(state, "settings")).toEqual({ href: "/library", leavesTab: true });
    state = leaveTab(state, "settings");
    expect(state.tabHistory).toEqual(["home", "library"]);
    expect(backTarget(walk([["home", "/"]]), "home")).toBeNull();
  });
});
