// Start-up side effect: the sync queue follows the rider store, ride changes and the app's focus.
import { subscribeRideChanges } from "../finalizer/changes";
import { subscribeRiderStore } from "../rider/store";
import { triggerRideSync } from "./facade";
import { ensureRideSyncQueue } from "./wiring";

subscribeRiderStore(() => void ensureRideSyncQueue());
subscribeRideChanges((change) => {
  ensureRideSyncQueue();
  triggerRideSync(change);
});
if (typeof document !== "undefined") {
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "visible") triggerRideSync("foreground");
  });
}
