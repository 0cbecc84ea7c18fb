// Start-up side effect: the sync queue follows the rider store, the bound session, ride changes
// and the app's focus.
import { boundAuthSession, subscribeAuth } from "../auth";
import { subscribeRideChanges } from "../finalizer/changes";
import { subscribeRiderStore } from "../rider/store";
import { triggerRideSync } from "./facade";
import { ensureRideSyncQueue } from "./wiring";

let boundClient: unknown = null;

subscribeRiderStore(() => void ensureRideSyncQueue());
subscribeAuth(() => {
  const client = boundAuthSession()?.client ?? null;
  if (client === boundClient) return;
  boundClient = client;
  const made = ensureRideSyncQueue();
  if (client !== null && made) triggerRideSync("binding");
});
subscribeRideChanges((change) => {
  ensureRideSyncQueue();
  triggerRideSync(change);
});
if (typeof document !== "undefined") {
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "visible") triggerRideSync("foreground");
  });
}
