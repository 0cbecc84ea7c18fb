import { useSyncExternalStore } from "react";
import type { Partition } from "../rider/partition";
import type { GeneratedWorkouts } from "../rider/schemas";
import { failed, type StoreResult } from "../storage/failures";

/** A generated workout as the partition keeps it. */
export type StoredGeneratedWorkout = GeneratedWorkouts["workouts"][number];

/** What screens and the catalog read of the generated workouts. */
export interface GeneratedSnapshot {
  readonly status: "none" | "loading" | "ready" | "corrupt" | "unreadable";
  readonly partitionId: string | null;
  readonly noticeVersion: string | null;
  readonly workouts: readonly StoredGeneratedWorkout[];
}

/** How a commit is written. */
export interface CommitOptions {
  readonly partition: Partition;
  readonly bypassReserve?: boolean;
}

/** The local generated-workouts store over the open partition's document. */
export interface GeneratedStore {
  /** Opens the partition's document (or closes with null); a read finishing after a newer open is ignored. */
  openGeneratedWorkouts(partition: Partition | null): Promise<void>;
  /** Reads the open partition's document again. */
  readGeneratedWorkouts(): Promise<void>;
  /** Reads again only when the last read failed as unreadable. */
  retryGeneratedRead(): Promise<void>;
  /** Shows the document as corrupt when that partition is the open one. */
  markGeneratedCorrupt(partitionId: string): void;
  /** Shows the snapshot as loading until the next open. */
  markGeneratedWorkoutsLoading(): void;
  /** Updates the open partition's document; the written document becomes the ready snapshot. */
  commitGeneratedWorkouts(
    change: (current: GeneratedWorkouts) => GeneratedWorkouts,
    options: CommitOptions,
  ): Promise<StoreResult<GeneratedWorkouts>>;
  /** The open partition, or null. */
  openPartition(): Partition | null;
  getGeneratedSnapshot(): GeneratedSnapshot;
  subscribeGeneratedWorkouts(listener: () => void): () => void;
}

const NONE: GeneratedSnapshot = Object.freeze({
  status: "none",
  partitionId: null,
  noticeVersion: null,
  workouts: Object.freeze([]),
});

const closed = () => failed({ kind: "io", operation: "closed", path: "generated-workouts" });

/** A generated-workouts store; the process keeps one (`./current`). */
export function createGeneratedStore(): GeneratedStore {
  let snapshot = NONE;
  let generation = 0;
  let open: Partition | null = null;
  const listeners = new Set<() => void>();

  function publish(next: GeneratedSnapshot): void {
    snapshot = Object.freeze(next);
    for (const listener of [...listeners]) listener();
  }

  function readySnapshot(partitionId: string, document: GeneratedWorkouts): GeneratedSnapshot {
    return {
      status: "ready",
      partitionId,
      noticeVersion: document.noticeVersion,
      workouts: Object.freeze(document.workouts.filter((w) => w.state !== "deleting")),
    };
  }

  async function read(partition: Partition, at: number): Promise<void> {
    const found = await partition.generatedWorkouts.read();
    if (at !== generation) return;
    if (found.ok) publish(readySnapshot(partition.partitionId, found.value));
    else
      publish({
        ...NONE,
        status: found.failure.kind === "corrupt" ? "corrupt" : "unreadable",
        partitionId: partition.partitionId,
      });
  }

  const store: GeneratedStore = {
    openGeneratedWorkouts(partition) {
      generation += 1;
      open = partition;
      if (partition === null) {
        publish(NONE);
        return Promise.resolve();
      }
      publish({ ...NONE, status: "loading", partitionId: partition.partitionId });
      return read(partition, generation);
    },
    readGeneratedWorkouts() {
      return open === null ? Promise.resolve() : read(open, generation);
    },
    retryGeneratedRead() {
      return snapshot.status === "unreadable" ? store.readGeneratedWorkouts() : Promise.resolve();
    },
    markGeneratedCorrupt(partitionId) {
      if (open?.partitionId === partitionId && snapshot.status !== "corrupt")
        publish({ ...NONE, status: "corrupt", partitionId });
    },
    markGeneratedWorkoutsLoading() {
      if (snapshot.status !== "loading") publish({ ...snapshot, status: "loading" });
    },
    async commitGeneratedWorkouts(change, { partition, bypassReserve = false }) {
      if (open === null || open.partitionId !== partition.partitionId) return closed();
      const at = generation;
      const written = await partition.generatedWorkouts.update(change, { bypassReserve });
      if (written.ok && at === generation)
        publish(readySnapshot(partition.partitionId, written.value));
      return written;
    },
    openPartition: () => open,
    getGeneratedSnapshot: () => snapshot,
    subscribeGeneratedWorkouts(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
  return store;
}

/** The snapshot of a store, for React. */
export function useGeneratedStore(store: GeneratedStore): GeneratedSnapshot {
  return useSyncExternalStore(store.subscribeGeneratedWorkouts, store.getGeneratedSnapshot);
}
