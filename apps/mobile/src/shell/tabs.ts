import type { IconName } from "../ui/icons";
import type { StringTable } from "../strings/table";

/** The five tabs, in bar order. */
export type TabName = "home" | "library" | "ride" | "history" | "settings";

export interface TabEntry {
  readonly name: TabName;
  readonly href: string;
  readonly disabled: boolean;
  readonly raised: boolean;
}

interface TabDefinition {
  readonly name: TabName;
  readonly href: string;
  /** Whether the tab stacks screens above its first one. */
  readonly stacked: boolean;
  readonly icon: IconName;
  readonly raised: boolean;
  readonly label: (strings: StringTable) => string;
}

/** Bar order, hrefs, icons and labels of the tabs. */
export const TABS: readonly TabDefinition[] = [
  {
    name: "home",
    href: "/",
    stacked: false,
    icon: "home",
    raised: false,
    label: (s) => s.tabs.home,
  },
  {
    name: "library",
    href: "/library",
    stacked: true,
    icon: "library",
    raised: false,
    label: (s) => s.tabs.library,
  },
  {
    name: "ride",
    href: "/ride",
    stacked: false,
    icon: "ride",
    raised: true,
    label: (s) => s.tabs.ride,
  },
  {
    name: "history",
    href: "/history",
    stacked: true,
    icon: "history",
    raised: false,
    label: (s) => s.history.title,
  },
  {
    name: "settings",
    href: "/settings",
    stacked: false,
    icon: "profile",
    raised: false,
    label: (s) => s.tabs.settings,
  },
];

/** The five tab entries; every one but the ride tab is disabled while a ride blocks navigation. */
export function tabBarEntries(blocked: boolean): TabEntry[] {
  return TABS.map(({ name, href, raised }) => ({
    name,
    href,
    raised,
    disabled: blocked && name !== "ride",
  }));
}

const LIBRARY_PUSHED: ReadonlySet<string> = new Set([
  "workout",
  "create-workout",
  "preflight",
  "results",
]);

/** Whether the route with these first two file segments hides the tab bar (pushed detail screens). */
export function routeHidesTabBar(segments: readonly [string?, string?]): boolean {
  const [first, second] = segments;
  if (first === "history") return second === "[rideId]";
  return first === "(library)" && second !== undefined && LIBRARY_PUSHED.has(second);
}

/** The tab a route file id belongs to (its first segment), or null for an unmatched route. */
export function tabOfRouteId(id: string): TabName | null {
  const first = id.split("/")[0];
  switch (first) {
    case "index":
      return "home";
    case "(library)":
      return "library";
    case "history":
      return "history";
    case "ride":
      return "ride";
    case "settings":
      return "settings";
    default:
      return null;
  }
}

/** The first two segments of a route file id. */
export function routeSegments(id: string): [string?, string?] {
  const [first, second] = id.split("/");
  return [first, second];
}

export type ShortcutPlatform = "macos" | "windows";

/** What the shortcut filter reads of a key press and of the page around it. */
export interface ShortcutKey {
  readonly code: string;
  readonly metaKey: boolean;
  readonly ctrlKey: boolean;
  readonly altKey: boolean;
  readonly shiftKey: boolean;
  readonly repeat: boolean;
  readonly isComposing: boolean;
  readonly defaultPrevented: boolean;
  readonly editableTarget: boolean;
  readonly dialogOpen: boolean;
}

const DIGIT = /^Digit([1-5])$/;

/** The tab (0-based bar index) a key press opens, or null when it is not a tab shortcut. */
export function shortcutTab(key: ShortcutKey, platform: ShortcutPlatform): number | null {
  if (key.defaultPrevented || key.isComposing || key.altKey || key.shiftKey || key.repeat)
    return null;
  const modifier = platform === "macos" ? key.metaKey : key.ctrlKey;
  if (!modifier) return null;
  const digit = DIGIT.exec(key.code);
  if (digit === null || key.editableTarget || key.dialogOpen) return null;
  return Number(digit[1]) - 1;
}

/** The announced hint of tab n (1-based): "⌘n" on macOS, "Ctrl+n" elsewhere. */
export function shortcutHint(n: number, platform: ShortcutPlatform): string {
  return platform === "macos" ? `⌘${n}` : `Ctrl+${n}`;
}
