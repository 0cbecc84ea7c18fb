import type { Partition } from "../rider/partition";
import { EMPTY_GENERATED_WORKOUTS } from "../rider/schemas";
import type { Clock, LocalStoreDependencies } from "../storage/ports";
import { quarantineDocument } from "../storage/quarantine";
import type { GeneratedWorkout } from "./builder";
import { WORKOUT_NOTICE_VERSION } from "./notices";
import type { GeneratedStore, StoredGeneratedWorkout } from "./store";

/** The rider's changes to the generated workouts; each resolves true once written. */
export interface GeneratedActions {
  acknowledgeNotice(): Promise<boolean>;
  save(workout: GeneratedWorkout): Promise<boolean>;
  remove(id: string): Promise<boolean>;
  reset(): Promise<boolean>;
}

export interface GeneratedActionsDependencies {
  readonly store: GeneratedStore;
  readonly clock: Clock;
  /** Asks the ride sync to run for the given reason. */
  readonly triggerRideSync: (reason: "workouts") => void;
  /** The local-store dependencies a reset quarantines the document with. */
  readonly localStore: LocalStoreDependencies;
}

/** Whether a workout is referenced: a recording is pending or a local ride used it; true when unsure. */
export async function isWorkoutReferenced(partition: Partition, id: string): Promise<boolean> {
  const recording = await partition.recording.read();
  if (!recording.ok || recording.value !== null) return true;
  const rides = await partition.rides.list();
  return !rides.ok || rides.value.some((ride) => ride.workoutVersionId === id);
}

/** The actions over one generated-workouts store. */
export function createGeneratedActions(deps: GeneratedActionsDependencies): GeneratedActions {
  const { store } = deps;
  const now = () => new Date(deps.clock.nowMs()).toISOString();

  async function commit(
    change: Parameters<GeneratedStore["commitGeneratedWorkouts"]>[0],
    { bypassReserve = false, trigger = true } = {},
  ): Promise<boolean> {
    const partition = store.openPartition();
    if (partition === null) return false;
    const written = await store.commitGeneratedWorkouts(change, { partition, bypassReserve });
    if (written.ok && trigger) deps.triggerRideSync("workouts");
    return written.ok;
  }

  return {
    acknowledgeNotice: () =>
      commit((current) => ({ ...current, noticeVersion: WORKOUT_NOTICE_VERSION }), {
        trigger: false,
      }),
    save(workout) {
      let createdAt: string;
      try {
        createdAt = now();
      } catch {
        return Promise.resolve(false);
      }
      const entry: StoredGeneratedWorkout = {
        ...workout,
        createdAt,
        hiddenAt: null,
        state: "pending",
      };
      return commit((current) =>
        current.workouts.some((w) => w.id === workout.id)
          ? current
          : { ...current, workouts: [...current.workouts, entry] },
      );
    },
    async remove(id) {
      const partition = store.openPartition();
      if (partition === null) return false;
      const referenced = await isWorkoutReferenced(partition, id);
      return commit(
        (current) => {
          const at = now();
          return {
            ...current,
            workouts: current.workouts.map((w): StoredGeneratedWorkout => {
              if (w.id !== id) return w;
              return referenced
                ? { ...w, hiddenAt: at, state: "pending" }
                : { ...w, state: "deleting" };
            }),
          };
        },
        { bypassReserve: true },
      );
    },
    async reset() {
      const partition = store.openPartition();
      if (partition === null) return false;
      const moved = await partition.documents.transaction(() =>
        quarantineDocument(deps.localStore, partition.partitionId, "generated-workouts"),
      );
      if (!moved.ok) return false;
      return commit(() => EMPTY_GENERATED_WORKOUTS, { bypassReserve: true });
    },
  };
}
