import { authActions, getAuthSnapshot, subscribeAuth } from "@corvanta/mobile/auth";
import { rideBlocksNavigation, rideHidesTabBar, type CockpitStore } from "@corvanta/mobile/cockpit";
import type { AuthPort, RideNavigationPort, RideSyncPort } from "@corvanta/mobile/shell";
import {
  getRideSyncSnapshot,
  RIDE_CLOUD_V1,
  rideSyncActions,
  subscribeRideSync,
} from "@corvanta/mobile/sync";

/** The session as the shell sees it: the installed auth store's snapshot and actions. */
export function facadeAuth(): AuthPort {
  return { getSnapshot: getAuthSnapshot, subscribe: subscribeAuth, actions: authActions };
}

/** The ride as the shell sees it: the cockpit store's navigation predicates. */
export function cockpitNavigation(store: () => CockpitStore): RideNavigationPort {
  return {
    subscribe: (listener) => store().subscribe(listener),
    blocksNavigation: () => rideBlocksNavigation(store().getSnapshot()),
    hidesTabBar: () => rideHidesTabBar(store().getSnapshot()),
  };
}

/** The ride sync as the shell sees it: the installed queue's snapshot, choices and policy text. */
export function facadeRideSync(): RideSyncPort {
  return {
    subscribe: subscribeRideSync,
    getSnapshot: getRideSyncSnapshot,
    affirm: rideSyncActions.affirm,
    decline: rideSyncActions.decline,
    policy: (locale) => RIDE_CLOUD_V1[locale],
  };
}
