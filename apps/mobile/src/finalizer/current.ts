import { sha256Bytes } from "@corvanta/domain";
import { createNativeRideJournalDependencies, createRideJournal } from "../journal";
import type { Partition } from "../rider/partition";
import { getRiderStoreState } from "../rider/store";
import type { Clock, LocalFileSystem, RandomSource } from "../storage/ports";
import { notifyRideChange } from "./changes";
import { createRideFinalizer, type RideFinalizer } from "./finalizer";
import { createRideFitFiles, type RideFitFiles } from "./fitFiles";

/** What the finalizer of the current partition needs from the host and the cockpit. */
export interface RideFinalizerPorts {
  readonly fileSystem: LocalFileSystem;
  readonly random: RandomSource;
  readonly clock: Clock;
  readonly rideActive: () => boolean;
}

let ports: RideFinalizerPorts | null = null;
let current: { partition: Partition; finalizer: RideFinalizer; fitFiles: RideFitFiles } | null =
  null;

export function connectRideFinalizer(next: RideFinalizerPorts): void {
  ports = next;
  current = null;
}

function forCurrentPartition() {
  const state = getRiderStoreState();
  if (state.kind !== "ready" || ports === null) throw new Error("Rider partition is unavailable.");
  if (current?.partition !== state.partition) {
    const { partition } = state;
    const fitFiles = createRideFitFiles({
      fileSystem: ports.fileSystem,
      partitionId: partition.partitionId,
      random: ports.random,
      clock: ports.clock,
      sha256Bytes,
    });
    const finalizer = createRideFinalizer({
      partition,
      journal: createRideJournal(createNativeRideJournalDependencies(partition, ports.fileSystem)),
      fitFiles,
      rideActive: ports.rideActive,
      clock: ports.clock,
      sha256Bytes,
      onRidesChanged: notifyRideChange,
    });
    current = { partition, finalizer, fitFiles };
  }
  return current;
}

export const getRideFinalizer = (): RideFinalizer => forCurrentPartition().finalizer;
export const getRideFitFiles = (): RideFitFiles => forCurrentPartition().fitFiles;
