import { useCallback, useSyncExternalStore } from "react";
import { useMatches } from "react-router";
import type { AuthSnapshot } from "./auth";
import { useAppPorts, type RideSyncGateState } from "./ports";
import { routeHidesTabBar, routeSegments } from "./tabs";

/** The session store's snapshot, re-rendered on change. */
export function useAuthSnapshot(): AuthSnapshot {
  const { auth } = useAppPorts();
  return useSyncExternalStore(auth.subscribe, auth.getSnapshot);
}

/** The ride-sync state, or null while there is no queue. */
export function useRideSyncGate(): RideSyncGateState | null {
  const { rideSync } = useAppPorts();
  return useSyncExternalStore(rideSync.subscribe, rideSync.getSnapshot);
}

/** Whether a ride blocks navigation, re-evaluated on every cockpit change. */
export function useRideNavigationBlocked(): boolean {
  const { ride } = useAppPorts();
  return useSyncExternalStore(ride.subscribe, ride.blocksNavigation);
}

/** The file id of the deepest matched route ("404" when none matched). */
export function useMatchedRouteId(): string {
  const matches = useMatches();
  return matches[matches.length - 1]?.id ?? "404";
}

/** Whether the tab bar is hidden: the ride hides it, or the current route is a pushed detail screen. */
export function useTabBarHidden(): boolean {
  const { ride } = useAppPorts();
  const rideHides = useSyncExternalStore(
    ride.subscribe,
    useCallback(() => ride.hidesTabBar(), [ride]),
  );
  const id = useMatchedRouteId();
  return rideHides || routeHidesTabBar(routeSegments(id));
}
