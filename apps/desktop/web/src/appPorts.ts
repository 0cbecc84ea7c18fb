import { RIDE_CLOUD_V1, type RideNavigationPort, type RideSyncPort } from "@corvanta/mobile/shell";

const ignore = () => () => undefined;

/** The ride as the shell sees it while no ride screen exists: nothing ever blocks navigation. */
export const NO_RIDE_NAVIGATION: RideNavigationPort = {
  subscribe: ignore,
  blocksNavigation: () => false,
  hidesTabBar: () => false,
};

/** The ride sync while no queue exists. */
export const NO_RIDE_SYNC: RideSyncPort = {
  subscribe: ignore,
  getSnapshot: () => null,
  affirm: async () => "failed",
  decline: async () => undefined,
  policy: (locale) => RIDE_CLOUD_V1[locale],
};

