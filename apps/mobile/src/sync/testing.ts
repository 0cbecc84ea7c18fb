// Test fixtures of the sync queue: a scripted remote with a little cloud state, rides and a rig.
import { sha256Bytes, type FtpRecord } from "@corvanta/domain";
import { createFitWriter } from "@corvanta/fit";
import { createVirtualTime, memoryLocalStore, type VirtualTime } from "@corvanta/test-support";

import type { BackendClient, RemoteResult, RideSyncRemote } from "../backend";
import type { FitFileRead } from "../finalizer/fitFiles";
import type { Partition } from "../rider/partition";
import { createRiderStore } from "../rider/riderStore";
import type { LocalRide } from "../rider/schemas";
import { quarantineDocument } from "../storage/quarantine";
import { createRideSyncQueue } from "./queue";
import type {
  GeneratedSyncHooks,
  RideSyncQueue,
  RideSyncQueueDependencies,
  SyncSession,
} from "./types";

/** The bound account of the fixtures. */
export const ACCOUNT = "0b7d3c1e-1111-4aaa-8bbb-000000000001";
/** The FTP record every fixture ride used. */
export const FTP_ID = "01900000-0000-7000-8000-0000000000f1";
/** The catalog version every fixture ride rode. */
export const VERSION = "01900000-0000-7000-8000-0000000000c1";
/** The rider's FTP record of the fixture rides. */
export const FTP_RECORD: FtpRecord = {
  id: FTP_ID,
  riderId: ACCOUNT,
  watts: 250,
  recordedAt: "2026-01-01T08:00:00.000Z",
  source: "manual",
};

/** The ride id numbered n. */
export const rideId = (n: number) =>
  `01900000-0000-7000-8000-${String(0xa00 + n).padStart(12, "0")}`;

/** A finalized one-hour ride, with every metric, numbered n. */
export function localRide(n: number, patch: Partial<LocalRide> = {}): LocalRide {
  const start = Date.UTC(2026, 0, 2 + n, 7, 0, 0);
  return {
    rideId: rideId(n),
    workoutVersionId: VERSION,
    contentHash: "a".repeat(64),
    ftpRecordId: FTP_ID,
    ftpWatts: 250,
    intensityPercent: 100,
    outcome: "completed",
    startedAt: new Date(start).toISOString(),
    endedAt: new Date(start + 3_600_000).toISOString(),
    plannedSeconds: 3600,
    activeSeconds: 3600,
    elapsedSeconds: 3600,
    completionRatio: 1,
    averagePowerWatts: 180,
    normalizedPowerWatts: 195,
    maxPowerWatts: 400,
    kilojoules: 648,
    intensityFactor: 0.78,
    tss: 61,
    averageCadenceRpm: 88,
    maxCadenceRpm: 110,
    averageHeartRateBpm: null,
    maxHeartRateBpm: null,
    ftpSuggestion: null,
    fit: { byteCount: 4, sha256: "b".repeat(64) },
    finalizedAt: new Date(start + 3_700_000).toISOString(),
    ...patch,
  };
}

type Op = keyof RideSyncRemote;
type Handler<K extends Op> = (
  ...args: Parameters<RideSyncRemote[K]>
) => ReturnType<RideSyncRemote[K]>;

/** A remote whose every operation is scripted; by default a cloud that keeps inserted rides. */
export interface ScriptedRemote {
  readonly remote: RideSyncRemote;
  readonly calls: [Op, ...unknown[]][];
  readonly rides: Map<string, Record<string, unknown>>;
  consent: "none" | "affirmed" | "withdrawn";
  /** Answers the next calls of op with the given results, then falls back to the default. */
  queue<K extends Op>(op: K, ...answers: Awaited<ReturnType<RideSyncRemote[K]>>[]): void;
  /** Replaces the default handler of op. */
  on<K extends Op>(op: K, handler: Handler<K>): void;
  count(op: Op): number;
}

const ok = <T>(value: T): RemoteResult<T> => ({ ok: true, value });

/** A fresh scripted remote over an empty cloud with consent affirmed. */
export function scriptedRemote(): ScriptedRemote {
  const rides = new Map<string, Record<string, unknown>>();
  const queued = new Map<Op, unknown[]>();
  const calls: [Op, ...unknown[]][] = [];
  const state = { consent: "affirmed" as "none" | "affirmed" | "withdrawn" };
  const handlers: { [K in Op]: Handler<K> } = {
    rideExists: async (id) =>
      ok(rides.has(id) ? { exists: true, row: rides.get(id)! } : { exists: false }),
    insertFtp: async () => ok("inserted"),
    uploadFit: async () => ok("stored"),
    attest: async () => ok("completed"),
    insertRide: async (row) => {
      if (rides.has(row.id)) return ok("duplicate");
      rides.set(row.id, { ...row });
      return ok("inserted");
    },
    readConsent: async () => ok(state.consent),
    recordConsent: async (body) => {
      state.consent = body.action as "affirmed" | "withdrawn";
      return ok({ state: state.consent });
    },
    insertWorkout: async () => ok({ kind: "inserted" }),
    hideWorkout: async () => ok(undefined),
    deleteWorkout: async () => ok("deleted"),
    listWorkouts: async () => ok([]),
    deleteFit: async () => ok(undefined),
    deleteRide: async (id) => {
      rides.delete(id);
      return ok("deleted");
    },
    storedFitSha: async () => ok(null),
    settled: async () => true,
  };
  const remote = Object.fromEntries(
    (Object.keys(handlers) as Op[]).map((op) => [
      op,
      (...args: unknown[]) => {
        calls.push([op, ...args]);
        const list = queued.get(op);
        if (list && list.length > 0) return Promise.resolve(list.shift());
        return (handlers[op] as (...a: unknown[]) => unknown)(...args);
      },
    ]),
  ) as unknown as RideSyncRemote;
  return {
    remote,
    calls,
    rides,
    get consent() {
      return state.consent;
    },
    set consent(value) {
      state.consent = value;
    },
    queue(op, ...answers) {
      queued.set(op, [...(queued.get(op) ?? []), ...answers]);
    },
    on(op, handler) {
      (handlers as Record<Op, unknown>)[op] = handler;
    },
    count: (op) => calls.filter(([name]) => name === op).length,
  };
}

/** Generated-workout hooks for riders without generated workouts. */
export const NO_GENERATED: GeneratedSyncHooks = {
  sync: async () => ok(undefined),
  workoutOf: () => null,
  isComplete: () => true,
  ensureWorkout: async () => ok("unchanged"),
};

/** A queue with everything it works on, for tests. */
export interface SyncRig {
  readonly time: VirtualTime;
  readonly cloud: ScriptedRemote;
  readonly partition: Partition;
  readonly queue: RideSyncQueue;
  rides: LocalRide[];
  fit: (ride: LocalRide) => FitFileRead;
  session: SyncSession | null;
  readonly env: ReturnType<typeof memoryLocalStore>;
  /** A fresh queue on the same partition and cloud (a restart). */
  restart(): RideSyncQueue;
}

/** A queue over a real partition in a memory store, a scripted remote and virtual time. */
export async function syncRig(
  overrides: Partial<RideSyncQueueDependencies> = {},
  generatedFor: (partition: Partition) => GeneratedSyncHooks = () => NO_GENERATED,
): Promise<SyncRig> {
  const env = memoryLocalStore();
  const time = createVirtualTime({ wallStartMs: Date.UTC(2026, 1, 1, 9, 0, 0) });
  const store = createRiderStore();
  const state = await store.initRiderStore(env.deps);
  if (state.kind !== "ready") throw new Error(state.kind);
  const cloud = scriptedRemote();
  let counter = 0;
  const rig = {
    time,
    cloud,
    env,
    partition: state.partition,
    rides: [] as LocalRide[],
    fit: (): FitFileRead => ({
      kind: "intact",
      bytes: new Uint8Array([1, 2, 3, 4]),
    }),
    session: {
      accountId: ACCOUNT,
      remote: cloud.remote,
      isCurrent: () => true,
    } as SyncSession | null,
  } as unknown as SyncRig;
  const make = () =>
    createRideSyncQueue({
      partition: state.partition,
      listRides: async () => rig.rides,
      ftpRecords: () => [FTP_RECORD],
      isUploadableVersion: () => true,
      generated: generatedFor(state.partition),
      readFit: async (ride) => rig.fit(ride),
      session: () => rig.session,
      client: { release: "1.15.1", platform: "macos" },
      clock: { nowMs: () => time.wallNow() },
      randomBytes: (n) => Uint8Array.from({ length: n }, () => (counter++ * 53 + 7) & 0xff),
      quarantineDocument: async () =>
        (await quarantineDocument(env.deps, state.partition.partitionId, "ride-sync")).ok,
      timers: time.timers,
      ...overrides,
    });
  (rig as { queue: RideSyncQueue }).queue = make();
  rig.restart = () => {
    rig.queue.dispose();
    (rig as { queue: RideSyncQueue }).queue = make();
    return rig.queue;
  };
  return rig;
}

/** A valid FIT file of a short completed ride. */
export function fitBytes(seconds = 3): Uint8Array {
  const made = createFitWriter({
    startedAtWallMs: Date.UTC(2026, 0, 2, 7),
    ftpWatts: 250,
    sha256: sha256Bytes,
  });
  if (!made.ok) throw new Error("writer");
  const writer = made.value;
  writer.appendEvent({ kind: "journalEvent", event: "countdown-finished" }, 0);
  for (let i = 0; i < seconds; i++) {
    writer.appendSample({
      kind: "journalSample",
      workoutTick: i,
      activeSecondOrdinal: i,
      targetWatts: 200,
      intensityPercent: 100,
      ergOn: true,
      powerWatts: 200,
    });
  }
  writer.appendEvent({ kind: "journalEvent", event: "ended", outcome: "completed" });
  const done = writer.finalize("completed");
  if (!done.ok) throw new Error(JSON.stringify(done.issues));
  return done.value.bytes;
}

/** A rides table answering the backups query the way the backend does, with its filters parsed. */
export function ridesTable(
  rows: Record<string, unknown>[],
  files: Map<string, Uint8Array> = new Map(),
) {
  const queries: unknown[][][] = [];
  const client = {
    schema: () => ({
      from: (table: string) => {
        const calls: unknown[][] = [["from", table]];
        queries.push(calls);
        const builder = {
          select: (...a: unknown[]) => (calls.push(["select", ...a]), builder),
          eq: (...a: unknown[]) => (calls.push(["eq", ...a]), builder),
          or: (...a: unknown[]) => (calls.push(["or", ...a]), builder),
          order: (...a: unknown[]) => (calls.push(["order", ...a]), builder),
          limit: (...a: unknown[]) => (calls.push(["limit", ...a]), builder),
          abortSignal: async () => {
            const owner = calls.find(([op]) => op === "eq")![2];
            const or = calls.find(([op]) => op === "or")?.[1] as string | undefined;
            const cursor = or?.match(
              /^started_at\.lt\.(.+),and\(started_at\.eq\.\1,id\.lt\.(.+)\)$/,
            );
            const key = (r: Record<string, unknown>) =>
              [Date.parse(r.started_at as string), r.id as string] as const;
            const data = rows
              .filter((r) => r.rider_id === owner)
              .filter((r) => {
                if (!cursor) return true;
                const [at, id] = key(r);
                const before = Date.parse(cursor[1]!);
                return at < before || (at === before && id < cursor[2]!);
              })
              .sort((a, b) => key(b)[0] - key(a)[0] || (key(b)[1] < key(a)[1] ? -1 : 1))
              .slice(0, calls.find(([op]) => op === "limit")![1] as number);
            return { data, error: null };
          },
        };
        return builder;
      },
    }),
    storage: {
      from: (bucket: string) => ({
        download: async (path: string) => {
          const bytes = bucket === "ride-files" ? files.get(path) : undefined;
          return bytes
            ? { data: new Blob([bytes.slice()]), error: null }
            : { data: null, error: { message: "not found" } };
        },
      }),
    },
  };
  return { client: client as unknown as BackendClient, queries };
}

/** A backups row of the account as the rides query answers it. */
export function cloudRow(n: number, startedAt: string, patch: Record<string, unknown> = {}) {
  return {
    id: rideId(n),
    rider_id: ACCOUNT,
    workout_version_id: VERSION,
    rider_workout_id: null,
    started_at: startedAt,
    active_seconds: 3600,
    outcome: "completed",
    average_watts: 180.4,
    normalized_watts: 195,
    tss: 61.2,
    file_byte_count: 100,
    file_sha256: "b".repeat(64),
    ftp_records: { watts: 250, rider_id: ACCOUNT },
    ...patch,
  };
}
