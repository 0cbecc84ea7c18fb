import type { CockpitSnapshot } from "./store";

/** While true the other tabs and the window close are held back. */
export function rideBlocksNavigation(snapshot: CockpitSnapshot): boolean {
  const { engine, rideStatus } = snapshot;
  if (rideStatus.persistence === "saving") return true;
  if (engine === null) return rideStatus.busy;
  return engine.phase !== "finalized" && engine.phase !== "discarded";
}

/** Whether the ride screen may offer a new start. */
export function canShowRideStart(snapshot: CockpitSnapshot): boolean {
  const { engine, rideStatus } = snapshot;
  return (
    engine === null &&
    !rideStatus.busy &&
    rideStatus.persistence === "idle" &&
    rideStatus.failure === null &&
    rideStatus.rideId === null
  );
}

/** The tab bar hides while a ride with an engine holds navigation. */
export function rideHidesTabBar(snapshot: CockpitSnapshot): boolean {
  return snapshot.engine !== null && rideBlocksNavigation(snapshot);
}
