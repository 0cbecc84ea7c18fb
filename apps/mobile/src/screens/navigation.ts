import { useStackNavigation, type StackNavigation } from "../shell/index";

const NOWHERE: StackNavigation = {
  push: () => undefined,
  replace: () => undefined,
  back: () => false,
  hasBelow: false,
  overrideBack: () => () => undefined,
};

/** The screen's stack navigation; screens outside a tab layout navigate nowhere. */
export function useScreenNavigation(): StackNavigation {
  return useStackNavigation() ?? NOWHERE;
}

/** An address with its query, each value encoded. */
export function hrefOf(pathname: string, params: Readonly<Record<string, string>> = {}): string {
  const query = new URLSearchParams(params).toString();
  return query === "" ? pathname : `${pathname}?${query}`;
}
