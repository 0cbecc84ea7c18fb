import type { RideNavigationPort } from "@corvanta/mobile/shell";

const ignore = () => () => undefined;

/** The ride as the shell sees it while no ride screen exists: nothing ever blocks navigation. */
export const NO_RIDE_NAVIGATION: RideNavigationPort = {
  subscribe: ignore,
  blocksNavigation: () => false,
  hidesTabBar: () => false,
};
