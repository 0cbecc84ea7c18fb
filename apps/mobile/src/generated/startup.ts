// Start-up side effect: the generated workouts follow the rider store's partition and the app's focus,
// and the catalog composes them.
import { setGeneratedCatalogView } from "../catalog/catalog";
import { getRiderStoreState, subscribeRiderStore } from "../rider/store";
import { generatedStore } from "./current";
import { followGeneratedWorkouts } from "./follower";

setGeneratedCatalogView({
  getSnapshot: generatedStore.getGeneratedSnapshot,
  subscribe: generatedStore.subscribeGeneratedWorkouts,
});

followGeneratedWorkouts({
  store: generatedStore,
  riderState: getRiderStoreState,
  subscribeRider: subscribeRiderStore,
  subscribeActive: (listener) => {
    if (typeof document === "undefined") return () => undefined;
    const onChange = () => {
      if (document.visibilityState === "visible") listener();
    };
    document.addEventListener("visibilitychange", onChange);
    return () => document.removeEventListener("visibilitychange", onChange);
  },
});
