import type { BoundSession } from "../auth";
import type { BackendClient, RemoteResult, RideSyncRemote } from "../backend";
import {
  currentCatalog,
  getCatalog,
  isUploadableVersion,
  type ComposableWorkout,
} from "../catalog";
import { APP_VERSION } from "../config";
import { getRideFinalizer, getRideFitFiles } from "../finalizer/current";
import type { Partition } from "../rider/partition";
import { getRiderStoreState } from "../rider/store";
import type { LocalStoreDependencies } from "../storage/ports";
import { quarantineDocument } from "../storage/quarantine";
import { currentRideSyncQueue, setRideSyncQueue } from "./facade";
import { createRideSyncQueue } from "./queue";
import type { GeneratedSyncHooks, RideSyncQueue, SyncSession, SyncTimers } from "./types";

/** What the running app's sync queue needs from the host and the sign-in store. */
export interface RideSyncPorts {
  /** The client platform published by the desktop bridge, or undefined without one. */
  readonly platform: () => "macos" | "windows" | undefined;
  readonly boundSession: () => BoundSession | null;
  readonly remoteFor: (client: BackendClient) => RideSyncRemote;
  readonly store: LocalStoreDependencies;
  /** The generated-workout hooks of a partition; none without it. */
  readonly generated?: (partition: Partition) => GeneratedSyncHooks;
  readonly timers?: SyncTimers;
}

const ok = <T>(value: T): RemoteResult<T> => ({ ok: true, value });

/** Hooks for a rider without generated workouts. */
export const NO_GENERATED_SYNC: GeneratedSyncHooks = Object.freeze({
  sync: async () => ok(null),
  workoutOf: (): ComposableWorkout | null => null,
  isComplete: () => true,
  ensureWorkout: async () => ok("unchanged" as const),
});

const systemTimers: SyncTimers = {
  setTimeout: (callback, ms) => globalThis.setTimeout(callback, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/** A remote whose operations, but `settled`, answer "session" without a call once the session ends. */
export function guardedRemote(remote: RideSyncRemote, isCurrent: () => boolean): RideSyncRemote {
  const guarded = {} as Record<string, unknown>;
  for (const key of Object.keys(remote) as (keyof RideSyncRemote)[]) {
    const operation = remote[key] as (...args: unknown[]) => Promise<unknown>;
    guarded[key] =
      key === "settled"
        ? operation
        : (...args: unknown[]) =>
            isCurrent() ? operation(...args) : Promise.resolve({ ok: false, failure: "session" });
  }
  return Object.freeze(guarded) as unknown as RideSyncRemote;
}

let ports: RideSyncPorts | null = null;
const remotes = new WeakMap<BackendClient, RideSyncRemote>();

/** Connects the sync queue to the host and the sign-in store (once at start-up). */
export function connectRideSync(next: RideSyncPorts): void {
  ports = next;
}

function sessionOf(connected: RideSyncPorts): SyncSession | null {
  const bound = connected.boundSession();
  if (!bound) return null;
  let remote = remotes.get(bound.client);
  if (!remote) {
    remote = connected.remoteFor(bound.client);
    remotes.set(bound.client, remote);
  }
  return {
    accountId: bound.accountId,
    remote: guardedRemote(remote, bound.isCurrent),
    isCurrent: bound.isCurrent,
  };
}

/** Whether the catalog (composed, or plain while the composition loads) knows the version. */
function uploadableVersion(versionId: string): boolean {
  const composed = currentCatalog();
  return isUploadableVersion(composed.kind === "loading" ? getCatalog() : composed)(versionId);
}

/** The queue of the ready partition, made (and triggered "binding") when the partition changed. */
export function ensureRideSyncQueue(): RideSyncQueue | null {
  const connected = ports;
  const state = getRiderStoreState();
  if (!connected || connected.platform() === undefined || state.kind !== "ready") return null;
  const installed = currentRideSyncQueue();
  if (installed?.partitionId === state.partition.partitionId) return installed.queue;
  const { partition } = state;
  const queue = createRideSyncQueue({
    partition,
    listRides: async () => {
      const listed = await getRideFinalizer().listRides();
      return listed.ok ? listed.value.rides : null;
    },
    ftpRecords: () => {
      const now = getRiderStoreState();
      return now.kind === "ready" ? now.ftpRecords : [];
    },
    isUploadableVersion: uploadableVersion,
    generated: connected.generated?.(partition) ?? NO_GENERATED_SYNC,
    readFit: (ride) => getRideFitFiles().read(ride),
    session: () => sessionOf(connected),
    client: { release: APP_VERSION, platform: connected.platform() ?? "macos" },
    clock: connected.store.clock,
    randomBytes: (n) => connected.store.random.randomBytes(n),
    quarantineDocument: async () =>
      (await quarantineDocument(connected.store, partition.partitionId, "ride-sync")).ok,
    timers: connected.timers ?? systemTimers,
  });
  setRideSyncQueue({ partitionId: partition.partitionId, queue });
  queue.trigger("binding");
  return queue;
}
