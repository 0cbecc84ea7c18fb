import {
  riderProfileParser,
  rideRecordingParser,
  toWireFtpRecord,
  toWirePendingDeletion,
  toWireRiderProfile,
  toWireRideRecording,
  type FtpRecord,
  type PendingDeletion,
  type RiderProfile,
  type RideRecording,
} from "@corvanta/domain";
import type { WriteOptions } from "../storage/atomicWrite";
import { attempt } from "../storage/call";
import {
  createPartitionDocuments,
  type DocumentOperations,
  type PartitionDocuments,
  type PayloadParser,
} from "../storage/documents";
import { isJsonValue } from "../storage/envelope";
import { failed, okValue, okWrite, type StoreResult } from "../storage/failures";
import { partitionDirectory, ROOT_DOCUMENT_PATH } from "../storage/layout";
import type { LocalStoreDependencies } from "../storage/ports";
import {
  accountBindingParser,
  catalogPointerParser,
  defaultGoal,
  EMPTY_GENERATED_WORKOUTS,
  EMPTY_RIDE_SYNC,
  EMPTY_VOICE_COACH,
  ftpRecordsParser,
  generatedWorkoutsParser,
  localRidesParser,
  pendingDeletionsParser,
  rideSyncParser,
  toWireLocalRide,
  voiceCoachParser,
  weeklyGoalParser,
  type AccountBinding,
  type CatalogPointer,
  type GeneratedWorkouts,
  type LocalRide,
  type RideSync,
  type VoiceCoach,
  type WeeklyGoal,
} from "./schemas";

const conflict = (document: string) => failed({ kind: "conflict", document });
const invalidPayload = (document: string) => failed({ kind: "invalid-payload", document });

export function compareFtpRecords(a: FtpRecord, b: FtpRecord): number {
  const at = Date.parse(a.recordedAt) - Date.parse(b.recordedAt);
  return at !== 0 ? at : a.id.localeCompare(b.id);
}

function writeJson(
  ops: DocumentOperations,
  name: string,
  payload: unknown,
  options?: WriteOptions,
): Promise<StoreResult<undefined>> {
  return isJsonValue(payload)
    ? ops.write(name, payload, options)
    : Promise.resolve(invalidPayload(name));
}

const listOf = <T>(value: readonly T[] | null): readonly T[] => value ?? [];

export interface UpdatableDocument<T> {
  read(): Promise<StoreResult<T>>;
  update(change: (current: T) => T, options?: WriteOptions): Promise<StoreResult<T>>;
}

function updatable<T>(
  documents: PartitionDocuments,
  name: string,
  parser: PayloadParser<T>,
  fallback: T,
): UpdatableDocument<T> {
  const read = async (ops: DocumentOperations): Promise<StoreResult<T>> => {
    const found = await ops.read(name, parser);
    return found.ok ? okValue(found.value ?? fallback) : found;
  };
  return {
    read: () => documents.transaction(read),
    update: (change, options) =>
      documents.transaction(async (ops) => {
        const current = await read(ops);
        if (!current.ok) return current;
        let next: T;
        try {
          next = change(current.value);
        } catch {
          return invalidPayload(name);
        }
        if (!isJsonValue(next) || !parser(next, "$").ok) return invalidPayload(name);
        const written = await ops.write(name, next, options);
        return written.ok ? okValue(next) : written;
      }),
  };
}

export type WipeMode = "refuse" | "discard";

export interface Partition {
  readonly partitionId: string;
  readonly documents: PartitionDocuments;
  readonly profile: {
    read(): Promise<StoreResult<RiderProfile | null>>;
    write(profile: RiderProfile): Promise<StoreResult<undefined>>;
  };
  readonly ftpRecords: {
    list(): Promise<StoreResult<readonly FtpRecord[]>>;
    append(record: FtpRecord): Promise<StoreResult<undefined>>;
  };
  readonly catalogPointer: {
    read(): Promise<StoreResult<CatalogPointer | null>>;
    write(pointer: CatalogPointer): Promise<StoreResult<undefined>>;
  };
  readonly recording: {
    read(): Promise<StoreResult<RideRecording | null>>;
    write(recording: RideRecording, options?: WriteOptions): Promise<StoreResult<undefined>>;
    resolve(): Promise<StoreResult<undefined>>;
  };
  readonly pendingDeletions: {
    list(): Promise<StoreResult<readonly PendingDeletion[]>>;
    upsert(entry: PendingDeletion, options?: WriteOptions): Promise<StoreResult<undefined>>;
  };
  readonly rides: {
    list(): Promise<StoreResult<readonly LocalRide[]>>;
    find(rideId: string): Promise<StoreResult<LocalRide | null>>;
    append(ride: LocalRide, options?: WriteOptions): Promise<StoreResult<undefined>>;
    remove(rideIds: ReadonlySet<string>, options?: WriteOptions): Promise<StoreResult<undefined>>;
  };
  readonly account: {
    read(): Promise<StoreResult<AccountBinding | null>>;
    bind(accountId: string, boundAt: string): Promise<StoreResult<"same" | "conflict" | "bound">>;
  };
  readonly rideSync: UpdatableDocument<RideSync>;
  readonly generatedWorkouts: UpdatableDocument<GeneratedWorkouts>;
  readonly weeklyGoal: UpdatableDocument<WeeklyGoal>;
  readonly voiceCoach: UpdatableDocument<VoiceCoach>;
  wipe(options: { pendingRecording: WipeMode }): Promise<StoreResult<undefined>>;
}

export function createPartition(
  deps: LocalStoreDependencies,
  partitionId: string,
  supportedVersion: number,
): Partition {
  const documents = createPartitionDocuments(deps, partitionId, supportedVersion);
  const tx = documents.transaction;

  const readProfile = (ops: DocumentOperations) => ops.read("profile", riderProfileParser);
  const listFtp = async (ops: DocumentOperations): Promise<StoreResult<readonly FtpRecord[]>> => {
    const found = await ops.read("ftp-records", ftpRecordsParser);
    return found.ok ? okValue([...listOf(found.value)].sort(compareFtpRecords)) : found;
  };
  const listPending = async (ops: DocumentOperations) => {
    const found = await ops.read("pending-deletions", pendingDeletionsParser);
    return found.ok ? okValue(listOf(found.value)) : found;
  };
  const listRides = async (ops: DocumentOperations): Promise<StoreResult<readonly LocalRide[]>> => {
    const found = await ops.read("rides", localRidesParser);
    return found.ok ? okValue(listOf(found.value)) : found;
  };

  return {
    partitionId,
    documents,
    profile: {
      read: () => tx(readProfile),
      write: (profile) =>
        tx(async (ops) => {
          const stored = await readProfile(ops);
          if (!stored.ok) return stored;
          const expected = (stored.value?.profileRevision ?? 0) + 1;
          if (profile.accountId !== partitionId || profile.profileRevision !== expected) {
            return conflict("profile");
          }
          return writeJson(ops, "profile", toWireRiderProfile(profile));
        }),
    },
    ftpRecords: {
      list: () => tx(listFtp),
      append: (record) =>
        tx(async (ops) => {
          const stored = await listFtp(ops);
          if (!stored.ok) return stored;
          if (record.riderId !== partitionId || stored.value.some((r) => r.id === record.id)) {
            return conflict("ftp-records");
          }
          return writeJson(ops, "ftp-records", [...stored.value, toWireFtpRecord(record)]);
        }),
    },
    catalogPointer: {
      read: () => documents.read("catalog-pointer", catalogPointerParser),
      write: (pointer) =>
        documents.write("catalog-pointer", { manifestSha256: pointer.manifestSha256 }),
    },
    recording: {
      read: () => tx((ops) => ops.read("recording", rideRecordingParser)),
      write: (recording, options) =>
        tx(async (ops) => {
          if (recording.riderId !== partitionId) return conflict("recording");
          const stored = await ops.read("recording", rideRecordingParser);
          if (!stored.ok) return stored;
          if (stored.value !== null && stored.value.id !== recording.id)
            return conflict("recording");
          return writeJson(ops, "recording", toWireRideRecording(recording), options);
        }),
      resolve: () => tx((ops) => ops.clear("recording")),
    },
    pendingDeletions: {
      list: () => tx(listPending),
      upsert: (entry, options) =>
        tx(async (ops) => {
          if (entry.riderId !== partitionId) return conflict("pending-deletions");
          const stored = await listPending(ops);
          if (!stored.ok) return stored;
          const wire = toWirePendingDeletion(entry);
          const index = stored.value.findIndex((e) => e.rideId === entry.rideId);
          const next =
            index < 0
              ? [...stored.value, wire]
              : stored.value.map((e, i) => (i === index ? wire : e));
          const written = await writeJson(ops, "pending-deletions", next, options);
          if (written.ok) return written;
          const fresh = await listPending(ops);
          const landed =
            fresh.ok &&
            fresh.value.some((e) => e.rideId === entry.rideId && e.state === entry.state);
          return landed ? okWrite() : written;
        }),
    },
    rides: {
      list: () => tx(listRides),
      find: (rideId) =>
        tx(async (ops) => {
          const rides = await listRides(ops);
          return rides.ok ? okValue(rides.value.find((r) => r.rideId === rideId) ?? null) : rides;
        }),
      append: (ride, options) =>
        tx(async (ops) => {
          const rides = await listRides(ops);
          if (!rides.ok) return rides;
          const existing = rides.value.find((r) => r.rideId === ride.rideId);
          if (existing !== undefined) {
            const same =
              existing.fit.sha256 === ride.fit.sha256 &&
              existing.fit.byteCount === ride.fit.byteCount;
            return same ? okWrite() : conflict("rides");
          }
          return writeJson(ops, "rides", [...rides.value, toWireLocalRide(ride)], options);
        }),
      remove: (rideIds, options) =>
        tx(async (ops) => {
          const rides = await listRides(ops);
          if (!rides.ok) return rides;
          const kept = rides.value.filter((r) => !rideIds.has(r.rideId));
          if (kept.length !== rides.value.length) {
            const written = await writeJson(ops, "rides", kept, options);
            if (!written.ok) return written;
          }
          return ops.sweepTemps("rides");
        }),
    },
    account: {
      read: () => tx((ops) => ops.read("account", accountBindingParser)),
      bind: (accountId, boundAt) =>
        tx(async (ops) => {
          const stored = await ops.read("account", accountBindingParser);
          if (!stored.ok) return stored;
          if (stored.value !== null)
            return okValue(stored.value.accountId === accountId ? "same" : "conflict");
          const written = await writeJson(ops, "account", { accountId, boundAt });
          return written.ok ? okValue("bound" as const) : written;
        }),
    },
    rideSync: updatable(documents, "ride-sync", rideSyncParser, EMPTY_RIDE_SYNC),
    generatedWorkouts: updatable(
      documents,
      "generated-workouts",
      generatedWorkoutsParser,
      EMPTY_GENERATED_WORKOUTS,
    ),
    weeklyGoal: updatable(documents, "weekly-goal", weeklyGoalParser, defaultGoal),
    voiceCoach: updatable(documents, "voice-coach", voiceCoachParser, EMPTY_VOICE_COACH),
    wipe: ({ pendingRecording }) =>
      tx(async (ops): Promise<StoreResult<undefined>> => {
        const recording = await ops.read("recording", rideRecordingParser);
        if (pendingRecording === "refuse") {
          if (!recording.ok) return recording;
          if (recording.value !== null) {
            return failed({ kind: "pending-recording", recordingId: recording.value.id });
          }
        } else if (!recording.ok && recording.failure.kind === "io") {
          return recording;
        }
        const fs = deps.fileSystem;
        const directory = partitionDirectory(partitionId);
        const removed = await attempt("remove", directory, () => fs.remove(directory));
        if (!removed.ok) return removed;
        const root = await attempt("remove", ROOT_DOCUMENT_PATH, () =>
          fs.remove(ROOT_DOCUMENT_PATH),
        );
        return root.ok ? okWrite() : root;
      }),
  };
}
