import { useSyncExternalStore } from "react";
import type { InterfaceLocale } from "@corvanta/domain";

import type { ChoiceResult, RideSyncQueue, RideSyncSnapshot, SyncTrigger } from "./types";

let installed: { readonly partitionId: string; readonly queue: RideSyncQueue } | null = null;
const listeners = new Set<() => void>();
let unsubscribeQueue: (() => void) | null = null;

const notify = () => {
  for (const listener of [...listeners]) listener();
};

/** Installs the queue of a partition, disposing the previous one. */
export function setRideSyncQueue(
  entry: { partitionId: string; queue: RideSyncQueue } | null,
): void {
  unsubscribeQueue?.();
  unsubscribeQueue = null;
  installed?.queue.dispose();
  installed = entry;
  if (entry) unsubscribeQueue = entry.queue.subscribe(notify);
  notify();
}

/** The installed queue and its partition, or null. */
export function currentRideSyncQueue(): {
  readonly partitionId: string;
  readonly queue: RideSyncQueue;
} | null {
  return installed;
}

/** The partition id of the installed queue, or null. */
export function currentRideSyncPartition(): string | null {
  return installed?.partitionId ?? null;
}

/** Listens to the installed queue's snapshots (and to a queue being installed). */
export function subscribeRideSync(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The installed queue's snapshot, or null when there is no queue. */
export function getRideSyncSnapshot(): RideSyncSnapshot | null {
  return installed?.queue.getSnapshot() ?? null;
}

/** The installed queue's snapshot for a screen, or null when there is no queue. */
export function useRideSync(): RideSyncSnapshot | null {
  return useSyncExternalStore(subscribeRideSync, getRideSyncSnapshot, getRideSyncSnapshot);
}

/** Asks the installed queue for a run. */
export function triggerRideSync(reason: SyncTrigger): void {
  installed?.queue.trigger(reason);
}

/** The rider's actions on the installed queue; choices answer "failed" without one. */
export const rideSyncActions = Object.freeze({
  affirm: (locale: InterfaceLocale): Promise<ChoiceResult> =>
    installed ? installed.queue.affirm(locale) : Promise.resolve("failed"),
  withdraw: (locale: InterfaceLocale): Promise<ChoiceResult> =>
    installed ? installed.queue.withdraw(locale) : Promise.resolve("failed"),
  decline: (): Promise<void> => (installed ? installed.queue.decline() : Promise.resolve()),
  clearChoice: (): void => installed?.queue.clearChoice(),
  retry: (): void => triggerRideSync("retry"),
  refreshConsent: (): Promise<void> =>
    installed ? installed.queue.refreshConsent() : Promise.resolve(),
});
