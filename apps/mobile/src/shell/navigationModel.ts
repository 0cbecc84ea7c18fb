import type { TabName } from "./tabs";

/** Each tab's stack of screen addresses (root first) and the tabs in the order last visited. */
export interface NavigationState {
  readonly stacks: Readonly<Partial<Record<TabName, readonly string[]>>>;
  readonly tabHistory: readonly TabName[];
}

export const EMPTY_NAVIGATION: NavigationState = { stacks: {}, tabHistory: [] };

/** How the router reached an address. */
export type ArrivalKind = "push" | "replace" | "pop";

/** How a tab holds its screens: a stack above its root address, or one screen. */
export interface TabShape {
  readonly root: string;
  readonly stacked: boolean;
}

/**
 * The state after the router showed `href` in `tab`: a tab without a stack, or its root address,
 * holds that screen alone; an address already in the stack pops back to it, a replacement swaps the
 * top, anything else is pushed. The tab moves to the end of the history.
 */
export function arrive(
  state: NavigationState,
  tab: TabName,
  shape: TabShape,
  href: string,
  how: ArrivalKind,
): NavigationState {
  const stack = state.stacks[tab] ?? [];
  const at = stack.indexOf(href);
  const next =
    !shape.stacked || href === shape.root
      ? [href]
      : at >= 0
        ? stack.slice(0, at + 1)
        : how === "replace" && stack.length > 0
          ? [...stack.slice(0, -1), href]
          : [...stack, href];
  const sameStack = next.length === stack.length && next.every((entry, i) => entry === stack[i]);
  const history = [...state.tabHistory.filter((name) => name !== tab), tab];
  const sameHistory =
    history.length === state.tabHistory.length &&
    history.every((name, i) => name === state.tabHistory[i]);
  if (sameStack && sameHistory) return state;
  return {
    stacks: sameStack ? state.stacks : { ...state.stacks, [tab]: next },
    tabHistory: history,
  };
}

/** Where back leads from `tab`: the screen below in its stack, else the top of the previous tab. */
export function backTarget(
  state: NavigationState,
  tab: TabName,
): { readonly href: string; readonly leavesTab: boolean } | null {
  const stack = state.stacks[tab] ?? [];
  if (stack.length > 1) return { href: stack[stack.length - 2]!, leavesTab: false };
  const history = state.tabHistory.filter((name) => name !== tab);
  const previous = history[history.length - 1];
  const top = previous === undefined ? undefined : state.stacks[previous]?.at(-1);
  return top === undefined ? null : { href: top, leavesTab: true };
}

/** The state after leaving `tab` by back: it drops out of the tab history, its stack stays. */
export function leaveTab(state: NavigationState, tab: TabName): NavigationState {
  return { ...state, tabHistory: state.tabHistory.filter((name) => name !== tab) };
}
