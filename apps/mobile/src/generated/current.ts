// The one generated-workouts store of the process.
import { sha256Text } from "@corvanta/domain";
import type { Partition } from "../rider/partition";
import { createGeneratedStore, useGeneratedStore, type GeneratedSnapshot } from "./store";
import { createGeneratedQueueHooks, type GeneratedQueueHooks } from "./sync";

const store = createGeneratedStore();

export const {
  openGeneratedWorkouts,
  readGeneratedWorkouts,
  retryGeneratedRead,
  markGeneratedCorrupt,
  markGeneratedWorkoutsLoading,
  commitGeneratedWorkouts,
  getGeneratedSnapshot,
  subscribeGeneratedWorkouts,
} = store;

/** The process's generated-workouts store, for the actions and the follower. */
export const generatedStore = store;

/** The generated workouts of the open partition, for React. */
export function useGeneratedWorkouts(): GeneratedSnapshot {
  return useGeneratedStore(store);
}

/** The ride sync queue's hooks for one partition. */
export function generatedForQueue(partition: Partition): GeneratedQueueHooks {
  return createGeneratedQueueHooks(
    { store, sha256: sha256Text, nowMs: () => Date.now() },
    partition,
  );
}
