import type { RideContent } from "@corvanta/domain";
import type { RideController } from "../ride/controller";
import type { RideSessionHost } from "../session/native";
import {
  resetCockpitIntentProvider,
  setCockpitIntentProvider,
  type CockpitIntentProvider,
} from "./intentPort";
import type { CockpitStore } from "./store";

export const RIDE_CONTROLLER_UNAVAILABLE = "Ride controller unavailable.";
export const DIFFERENT_RIDE_ACTIVE = "A different ride is active.";

/** Attaches the ride route: intents reach the controller, which starts the requested content. */
export async function attachProductCockpit(
  host: Pick<RideSessionHost, "attach">,
  request: RideContent,
): Promise<{ readonly controller: RideController; detach(): Promise<void> }> {
  const { session, detach } = await host.attach();
  const controller = session.ride as RideController | undefined;
  if (controller === undefined) {
    await detach();
    throw new Error(RIDE_CONTROLLER_UNAVAILABLE);
  }
  const engine = controller.engine();
  if (engine !== null && controller.isActive() && engine.content.workoutVersionId !== request.workoutVersionId) {
    await detach();
    throw new Error(DIFFERENT_RIDE_ACTIVE);
  }
  const provider: CockpitIntentProvider = {
    dispatch: (intent) => void controller.dispatch(intent),
  };
  setCockpitIntentProvider(provider);
  void controller.start(request);
  return {
    controller,
    async detach() {
      resetCockpitIntentProvider(provider);
      await detach();
    },
  };
}

/** Calls back with the rideId whenever persistence turns to "finalized". */
export function subscribeToFinalization(
  store: Pick<CockpitStore, "subscribe" | "getSnapshot">,
  onFinalized: (rideId: string) => void,
): () => void {
  let persistence = store.getSnapshot().rideStatus.persistence;
  return store.subscribe(() => {
    const status = store.getSnapshot().rideStatus;
    const previous = persistence;
    persistence = status.persistence;
    if (status.persistence === "finalized" && previous !== "finalized" && status.rideId !== null)
      onFinalized(status.rideId);
  });
}
