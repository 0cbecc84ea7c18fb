import { createContext, useContext } from "react";

/** Navigation inside the current tab's stack. */
export interface StackNavigation {
  /** Pushes a screen onto the stack. */
  push(href: string): void;
  /** Replaces the top screen. */
  replace(href: string): void;
  /**
   * Runs the screen's back override, else pops the stack, else replaces the screen with `fallback`
   * when given, else follows the tab history; true when something happened.
   */
  back(fallback?: string): boolean;
  /** Whether a screen lies below the current one in its stack. */
  readonly hasBelow: boolean;
  /** Lets the current screen take back presses while `handler` is set; the result removes it. */
  overrideBack(handler: () => boolean): () => void;
}

const StackNavigationContext = createContext<StackNavigation | null>(null);

/** Provides the stack navigation of one screen. */
export const StackNavigationProvider = StackNavigationContext.Provider;

/** The stack navigation of the screen; null outside the tab layout. */
export function useStackNavigation(): StackNavigation | null {
  return useContext(StackNavigationContext);
}
