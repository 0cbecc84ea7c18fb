import type { Partition } from "../rider/partition";
import type { CoachController } from "./types";

/** A value that changes, with its change listener. */
export interface Followed<T> {
  get(): T;
  subscribe(listener: () => void): () => void;
}

export interface CoachFollowerDependencies {
  readonly controller: Pick<
    CoachController,
    "setRideActive" | "notifyRideUpdated" | "setAppActive" | "resetForAccountChange"
  >;
  /** Whether a ride engine runs (present, neither finalized nor discarded); changes with the cockpit. */
  readonly rideActive: Followed<boolean>;
  /** The rider store's ready partition, or null. */
  readonly partition: Followed<Partition | null>;
  /** The bound account id, or null. */
  readonly accountId: Followed<string | null>;
  readonly appActive: Followed<boolean>;
  /** True while the system's microphone prompt shows. */
  readonly showingMicrophonePrompt: () => boolean;
  /** Opens the voice-coach document of a partition (null closes it). */
  readonly openDocument: (partition: Partition | null) => void;
}

/** Keeps the coach on the cockpit, the partition, the account and the app state; stops when called back. */
export function followVoiceCoach(deps: CoachFollowerDependencies): () => void {
  const { controller } = deps;
  let partitionId = deps.partition.get()?.partitionId ?? null;
  let accountId = deps.accountId.get();
  deps.openDocument(deps.partition.get());

  const onRide = () => {
    const active = deps.rideActive.get();
    controller.setRideActive(active);
    if (active) controller.notifyRideUpdated();
  };
  const onPartition = () => {
    const partition = deps.partition.get();
    const id = partition?.partitionId ?? null;
    if (id === partitionId) return;
    partitionId = id;
    deps.openDocument(partition);
    controller.resetForAccountChange();
  };
  const onAccount = () => {
    const id = deps.accountId.get();
    if (id === accountId) return;
    accountId = id;
    controller.resetForAccountChange();
  };
  const onApp = () => {
    const active = deps.appActive.get();
    if (!active && deps.showingMicrophonePrompt()) return;
    controller.setAppActive(active);
  };
  const stops = [
    deps.rideActive.subscribe(onRide),
    deps.partition.subscribe(onPartition),
    deps.accountId.subscribe(onAccount),
    deps.appActive.subscribe(onApp),
  ];
  onRide();
  onApp();
  return () => {
    for (const stop of stops) stop();
  };
}
