import { rideBlocksNavigation, rideHidesTabBar, type CockpitStore } from "@corvanta/mobile/cockpit";
import { RIDE_CLOUD_V1, type RideNavigationPort, type RideSyncPort } from "@corvanta/mobile/shell";

const ignore = () => () => undefined;

/** The ride as the shell sees it: the cockpit store's navigation predicates. */
export function cockpitNavigation(store: () => CockpitStore): RideNavigationPort {
  return {
    subscribe: (listener) => store().subscribe(listener),
    blocksNavigation: () => rideBlocksNavigation(store().getSnapshot()),
    hidesTabBar: () => rideHidesTabBar(store().getSnapshot()),
  };
}

/** The ride sync while no queue exists. */
export const NO_RIDE_SYNC: RideSyncPort = {
  subscribe: ignore,
  getSnapshot: () => null,
  affirm: async () => "failed",
  decline: async () => undefined,
  policy: (locale) => RIDE_CLOUD_V1[locale],
};

