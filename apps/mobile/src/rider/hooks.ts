import { useSyncExternalStore } from "react";
import type { UnitSystem } from "@corvanta/domain";
import { getCurrentFtp, subscribeCurrentFtp, type CurrentFtp } from "./currentFtp";
import { getRiderStoreState, subscribeRiderStore } from "./store";
import type { RiderStoreState } from "./riderStore";

export function useRiderStore(): RiderStoreState {
  return useSyncExternalStore(subscribeRiderStore, getRiderStoreState);
}

export function useUnitSystem(): UnitSystem {
  const state = useRiderStore();
  return state.kind === "ready" ? (state.profile?.unitSystem ?? "metric") : "metric";
}

export function useCurrentFtp(): CurrentFtp | null {
  return useSyncExternalStore(subscribeCurrentFtp, getCurrentFtp);
}
