// The one generated-workouts store of the process, its actions and the bound-session calls.
import { createUuidV7, sha256Text } from "@corvanta/domain";
import { boundAuthSession } from "../auth/facade";
import type { Partition } from "../rider/partition";
import type { Clock, LocalStoreDependencies } from "../storage/ports";
import { createGeneratedActions, type GeneratedActions } from "./actions";
import {
  checkGenerationAccess,
  functionCaller,
  generateWorkout,
  type GenerateResult,
} from "./calls";
import { createGeneratedStore, useGeneratedStore, type GeneratedSnapshot } from "./store";
import type { GeneratedSyncHooks } from "../sync/types";
import { createGeneratedQueueHooks } from "./sync";

const store = createGeneratedStore();
let actions: GeneratedActions | null = null;
let sources: Pick<LocalStoreDependencies, "clock" | "random"> | null = null;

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

/** The process's generated-workouts store, for the follower. */
export const generatedStore = store;

/** What the generated workouts need from start-up. */
export interface GeneratedWorkoutsPorts {
  readonly localStore: LocalStoreDependencies;
  readonly triggerRideSync: (reason: "workouts") => void;
}

/** Connects the actions and the design calls to the host's store and the ride sync. */
export function connectGeneratedWorkouts(ports: GeneratedWorkoutsPorts): void {
  sources = ports.localStore;
  actions = createGeneratedActions({
    store,
    clock: ports.localStore.clock,
    triggerRideSync: ports.triggerRideSync,
    localStore: ports.localStore,
  });
}

/** The rider's generated-workout actions; each resolves false before start-up connected them. */
export const generatedActions: GeneratedActions = {
  acknowledgeNotice: () => actions?.acknowledgeNotice() ?? Promise.resolve(false),
  save: (workout) => actions?.save(workout) ?? Promise.resolve(false),
  remove: (id) => actions?.remove(id) ?? Promise.resolve(false),
  reset: () => actions?.reset() ?? Promise.resolve(false),
};

const clockOf = (): Clock => sources?.clock ?? { nowMs: () => Date.now() };

/** Designs a workout for the bound session; "session" without one. */
export function requestGeneratedWorkout(
  text: string,
  signal: AbortSignal,
): Promise<GenerateResult> {
  const session = boundAuthSession();
  const random = sources?.random;
  if (session === null || random === undefined)
    return Promise.resolve({ ok: false, failure: { kind: "session" } });
  return generateWorkout(functionCaller(session.client), text, {
    newId: () => createUuidV7({ nowMs: clockOf().nowMs, randomBytes: random.randomBytes }),
    sha256: sha256Text,
    signal,
  });
}

/** Whether the bound session's account may design workouts; null without a session. */
export function requestGenerationAccess(signal: AbortSignal): Promise<boolean | null> {
  const session = boundAuthSession();
  return session === null
    ? Promise.resolve(null)
    : checkGenerationAccess(functionCaller(session.client), { signal });
}

/** The generated workouts of the open partition, for React. */
export function useGeneratedWorkouts(): GeneratedSnapshot {
  return useGeneratedStore(store);
}

/** The ride sync queue's hooks for one partition. */
export function generatedForQueue(partition: Partition): GeneratedSyncHooks {
  return createGeneratedQueueHooks(
    { store, sha256: sha256Text, nowMs: () => clockOf().nowMs() },
    partition,
  );
}
