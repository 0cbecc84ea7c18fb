import type { RemoteFailure } from "../backend";
import type { GeneratedSyncHooks, WorkoutRemote } from "../sync/types";
import type { Partition } from "../rider/partition";
import type { GeneratedWorkouts } from "../rider/schemas";
import type { StoreResult } from "../storage/failures";
import { ensureWorkoutRow, parseWorkoutRow, type RemoteGeneratedWorkout } from "./rows";
import type { GeneratedStore, StoredGeneratedWorkout } from "./store";

type Change = (current: GeneratedWorkouts) => GeneratedWorkouts;

/** The document one sync run reads and commits, with the sources the run needs. */
export interface GeneratedSyncStore {
  read(): Promise<StoreResult<GeneratedWorkouts>>;
  commit(change: Change): Promise<StoreResult<GeneratedWorkouts>>;
  readonly sha256: (text: string) => string;
  readonly nowIso: () => string;
}

/** A sync run's outcome: null when done (or skipped for a corrupt document), else why it stopped. */
export type GeneratedSyncOutcome = RemoteFailure | null;

const STOP = Symbol("stop");
type Read = GeneratedWorkouts | typeof STOP | "transient";

async function readDocument(store: GeneratedSyncStore): Promise<Read> {
  const found = await store.read();
  if (found.ok) return found.value;
  return found.failure.kind === "corrupt" ? STOP : "transient";
}

const withEntry = (
  current: GeneratedWorkouts,
  id: string,
  next: (entry: StoredGeneratedWorkout) => StoredGeneratedWorkout,
): GeneratedWorkouts => ({
  ...current,
  workouts: current.workouts.map((w) => (w.id === id ? next(w) : w)),
});

/** Two-way sync of the generated workouts with `rider_workouts`. */
export async function syncGeneratedWorkouts(
  store: GeneratedSyncStore,
  remote: WorkoutRemote,
  accountId: string,
): Promise<GeneratedSyncOutcome> {
  const commit = async (change: Change): Promise<boolean> => (await store.commit(change)).ok;

  const first = await readDocument(store);
  if (first === STOP) return null;
  if (first === "transient") return "transient";
  for (const entry of first.workouts.filter((w) => w.state === "deleting")) {
    const deleted = await remote.deleteWorkout(entry.id);
    if (!deleted.ok) return deleted.failure;
    const changed =
      deleted.value === "deleted"
        ? await commit((current) => ({
            ...current,
            workouts: current.workouts.filter((w) => w.id !== entry.id),
            deletedIds: current.deletedIds.includes(entry.id)
              ? current.deletedIds
              : [...current.deletedIds, entry.id],
          }))
        : await commit((current) =>
            withEntry(current, entry.id, (w) => ({
              ...w,
              state: "pending",
              hiddenAt: w.hiddenAt ?? store.nowIso(),
            })),
          );
    if (!changed) return "transient";
  }

  const second = await readDocument(store);
  if (second === STOP) return null;
  if (second === "transient") return "transient";
  for (const entry of second.workouts.filter((w) => w.state === "pending")) {
    const ensured = await ensureWorkoutRow(remote, entry, accountId, store.sha256);
    if (!ensured.ok) return ensured.failure;
    if (ensured.value === "rejected") continue;
    if (entry.hiddenAt !== null) {
      const hidden = await remote.hideWorkout(entry.id, entry.hiddenAt);
      if (!hidden.ok) return hidden.failure;
    }
    const marked = await commit((current) =>
      withEntry(current, entry.id, (w) =>
        w.state === "pending" && w.hiddenAt === entry.hiddenAt ? { ...w, state: "synced" } : w,
      ),
    );
    if (!marked) return "transient";
  }

  const listed = await remote.listWorkouts();
  if (!listed.ok) return listed.failure;
  const pulled = listed.value
    .map((row) => parseWorkoutRow(row, store.sha256))
    .filter((w): w is RemoteGeneratedWorkout => w !== null);

  const third = await readDocument(store);
  if (third === STOP) return null;
  if (third === "transient") return "transient";
  const keptForRides = new Set<string>();
  for (const workout of pulled.filter((w) => third.deletedIds.includes(w.id))) {
    const deleted = await remote.deleteWorkout(workout.id);
    if (!deleted.ok) return deleted.failure;
    if (deleted.value === "has_rides") keptForRides.add(workout.id);
  }

  const merged = await commit((current) =>
    mergePulled(current, pulled, keptForRides, store.nowIso),
  );
  return merged ? null : "transient";
}

function storedOf(
  workout: RemoteGeneratedWorkout,
  state: StoredGeneratedWorkout["state"],
  hiddenAt: string | null,
): StoredGeneratedWorkout {
  const { createdAt } = workout;
  return {
    id: workout.id,
    name: workout.name,
    description: workout.description,
    durationSeconds: workout.durationSeconds,
    plannedTss: workout.plannedTss,
    plannedIntensityFactor: workout.plannedIntensityFactor,
    zoneFocus: workout.zoneFocus,
    content: workout.content,
    createdAt,
    hiddenAt,
    state,
  };
}

function mergePulled(
  current: GeneratedWorkouts,
  pulled: readonly RemoteGeneratedWorkout[],
  keptForRides: ReadonlySet<string>,
  nowIso: () => string,
): GeneratedWorkouts {
  const byId = new Map(pulled.map((w) => [w.id, w]));
  const local = new Set(current.workouts.map((w) => w.id));
  const workouts = current.workouts.map((w) => {
    const hiddenAt = byId.get(w.id)?.hiddenAt ?? null;
    return w.state === "synced" && w.hiddenAt === null && hiddenAt !== null
      ? { ...w, hiddenAt }
      : w;
  });
  for (const workout of pulled) {
    if (local.has(workout.id)) continue;
    if (keptForRides.has(workout.id))
      workouts.push(storedOf(workout, "pending", workout.hiddenAt ?? nowIso()));
    else if (!current.deletedIds.includes(workout.id))
      workouts.push(storedOf(workout, "synced", workout.hiddenAt));
  }
  return {
    ...current,
    workouts,
    deletedIds: current.deletedIds.filter((id) => !keptForRides.has(id)),
  };
}

/** What the queue hooks need: the store, the content hash and the clock. */
export interface GeneratedQueueDependencies {
  readonly store: GeneratedStore;
  readonly sha256: (text: string) => string;
  readonly nowMs: () => number;
}

/** Binds the generated-workouts sync to one partition. */
export function createGeneratedQueueHooks(
  deps: GeneratedQueueDependencies,
  partition: Partition,
): GeneratedSyncHooks {
  const { store } = deps;
  const ours = () => store.getGeneratedSnapshot().partitionId === partition.partitionId;
  const syncStore: GeneratedSyncStore = {
    async read() {
      const found = await partition.generatedWorkouts.read();
      if (!found.ok && found.failure.kind === "corrupt")
        store.markGeneratedCorrupt(partition.partitionId);
      return found;
    },
    commit: (change) => store.commitGeneratedWorkouts(change, { partition }),
    sha256: deps.sha256,
    nowIso: () => new Date(deps.nowMs()).toISOString(),
  };
  return {
    async sync(remote, accountId) {
      const failure = await syncGeneratedWorkouts(syncStore, remote, accountId);
      return failure === null ? { ok: true, value: null } : { ok: false, failure };
    },
    workoutOf: (id) =>
      ours() ? (store.getGeneratedSnapshot().workouts.find((w) => w.id === id) ?? null) : null,
    isComplete: () => ours() && store.getGeneratedSnapshot().status === "ready",
    ensureWorkout: (remote, accountId, workout) =>
      ensureWorkoutRow(remote, workout, accountId, deps.sha256),
  };
}
