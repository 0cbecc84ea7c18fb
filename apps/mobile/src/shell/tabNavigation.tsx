import { createContext, useContext } from "react";
import type { NavigationState } from "./navigationModel";
import type { TabName } from "./tabs";

/** What the tab layout tells its stacks. */
export interface TabNavigation {
  readonly state: NavigationState;
  readonly activeTab: TabName | null;
  push(href: string): void;
  replace(href: string): void;
  back(fallback?: string): boolean;
  /** Lets the screen at `screen` take back presses while it is on top; the result removes the handler. */
  overrideBack(screen: string, handler: () => boolean): () => void;
}

const TabNavigationContext = createContext<TabNavigation | null>(null);

export const TabNavigationProvider = TabNavigationContext.Provider;

/** The tab layout's navigation; null outside it. */
export function useTabNavigation(): TabNavigation | null {
  return useContext(TabNavigationContext);
}
