import type { RiderStoreState } from "../rider/riderStore";
import type { GeneratedStore } from "./store";

export interface GeneratedFollowerDependencies {
  readonly store: Pick<
    GeneratedStore,
    "openGeneratedWorkouts" | "retryGeneratedRead" | "markGeneratedWorkoutsLoading"
  >;
  readonly riderState: () => RiderStoreState;
  readonly subscribeRider: (listener: () => void) => () => void;
  /** Calls the listener whenever the application becomes active. */
  readonly subscribeActive: (listener: () => void) => () => void;
}

/** Keeps the store on the rider store's ready partition; stops following when called back. */
export function followGeneratedWorkouts(deps: GeneratedFollowerDependencies): () => void {
  let followed: string | null | undefined;
  deps.store.markGeneratedWorkoutsLoading();
  const follow = () => {
    const state = deps.riderState();
    if (state.kind === "loading") return;
    const partition = state.kind === "ready" ? state.partition : null;
    const id = partition?.partitionId ?? null;
    if (id === followed) return;
    followed = id;
    void deps.store.openGeneratedWorkouts(partition);
  };
  const stopRider = deps.subscribeRider(follow);
  const stopActive = deps.subscribeActive(() => void deps.store.retryGeneratedRead());
  follow();
  return () => {
    stopRider();
    stopActive();
  };
}
