import { createContext, useContext, type ReactNode } from "react";
import { Colors, type Palette, type ThemeScopeName } from "./tokens";

const ScopeContext = createContext<ThemeScopeName>("brisa");

export function ThemeScope({ scope, children }: { scope: ThemeScopeName; children?: ReactNode }) {
  return <ScopeContext.Provider value={scope}>{children}</ScopeContext.Provider>;
}

export function useThemeScope(): ThemeScopeName {
  return useContext(ScopeContext);
}

/** The palette of the nearest scope. */
export function useTheme(): Palette {
  return Colors[useThemeScope()];
}
