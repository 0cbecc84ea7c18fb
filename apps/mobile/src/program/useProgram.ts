import { useCallback, useEffect, useState, useSyncExternalStore } from "react";
import type { Partition } from "../rider/partition";
import { useFocusCount } from "../ui/hooks";
import { changeProgram, readProgram } from "./document";
import type { TrainingProgram } from "./schema";

interface SharedProgram {
  program: TrainingProgram | null;
  readonly listeners: Set<() => void>;
}

const shared = new Map<string, SharedProgram>();

function sharedOf(partitionId: string): SharedProgram {
  let entry = shared.get(partitionId);
  if (entry === undefined) {
    entry = { program: null, listeners: new Set() };
    shared.set(partitionId, entry);
  }
  return entry;
}

function publish(partitionId: string, program: TrainingProgram): void {
  const entry = sharedOf(partitionId);
  entry.program = program;
  for (const listener of [...entry.listeners]) listener();
}

/** The program of a partition as screens use it. */
export interface ProgramHandle {
  /** Null until the first read settles. */
  readonly program: TrainingProgram | null;
  /** Saves `change` of the stored program; true when saved, and every hook of the partition sees it. */
  readonly save: (change: (current: TrainingProgram) => TrainingProgram) => Promise<boolean>;
  /** Whether the last read or save failed. */
  readonly failed: boolean;
}

/** The partition's program, read on mount and whenever the screen regains focus. */
export function useProgram(partition: Partition): ProgramHandle {
  const partitionId = partition.partitionId;
  const subscribe = useCallback(
    (listener: () => void) => {
      const entry = sharedOf(partitionId);
      entry.listeners.add(listener);
      return () => {
        entry.listeners.delete(listener);
        if (entry.listeners.size === 0) shared.delete(partitionId);
      };
    },
    [partitionId],
  );
  const program = useSyncExternalStore(subscribe, () => shared.get(partitionId)?.program ?? null);
  const [failed, setFailed] = useState(false);
  const focus = useFocusCount();

  useEffect(() => {
    if (focus === 0) return;
    let live = true;
    readProgram(partition).then(
      (read) => {
        if (!live) return;
        setFailed(false);
        publish(partitionId, read);
      },
      () => {
        if (live) setFailed(true);
      },
    );
    return () => {
      live = false;
    };
  }, [partition, partitionId, focus]);

  const save = useCallback(
    async (change: (current: TrainingProgram) => TrainingProgram) => {
      const next = await changeProgram(partition, change);
      if (next === null) {
        setFailed(true);
        return false;
      }
      setFailed(false);
      publish(partitionId, next);
      return true;
    },
    [partition, partitionId],
  );
  return { program, save, failed };
}
