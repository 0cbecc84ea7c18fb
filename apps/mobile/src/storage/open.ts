import { createUuidV7 } from "@corvanta/domain";
import { createPartition, type Partition } from "../rider/partition";
import { parseRootPayload } from "../rider/schemas";
import { atomicWrite, readEnvelopeAt } from "./atomicWrite";
import { attempt, isoOf, quietly } from "./call";
import {
  ACCOUNT_ID,
  envelopeFields,
  LOCAL_STORE_SCHEMA_VERSION,
  WRITE_RESERVE_BYTES,
} from "./envelope";
import {
  corrupt,
  failed,
  ioFailure,
  okValue,
  unsupported,
  type StoreFailure,
  type StoreResult,
} from "./failures";
import { parseKnownPayload } from "./known";
import {
  documentPath,
  joinPath,
  partitionDirectory,
  PARTITIONS_DIRECTORY,
  ROOT_DOCUMENT,
  ROOT_DOCUMENT_PATH,
  STARTUP_DOCUMENTS,
} from "./layout";
import { migrateEnvelope } from "./migration";
import type { DocumentEnvelope, LocalStoreDependencies } from "./ports";
import { serializeOpenTask } from "./queues";
import { recoverTemporaryDocuments } from "./recovery";

export type OpenResult =
  | { readonly ok: true; readonly partition: Partition }
  | { readonly ok: false; readonly failure: StoreFailure };

const opened = (partition: Partition): OpenResult => ({ ok: true, partition });

async function ensurePartitionDirectories(
  deps: LocalStoreDependencies,
  partitionId: string,
): Promise<StoreResult<unknown>> {
  const directory = partitionDirectory(partitionId);
  for (const path of [directory, `${directory}/recordings`, `${directory}/rides`]) {
    const made = await attempt("ensureDirectory", directory, () =>
      deps.fileSystem.ensureDirectory(path),
    );
    if (!made.ok) return made;
  }
  return okValue(undefined);
}

export async function createFirstPartition(
  deps: LocalStoreDependencies,
  version: number,
): Promise<OpenResult> {
  const fs = deps.fileSystem;
  const space = await attempt("availableBytes", ROOT_DOCUMENT_PATH, () => fs.availableBytes());
  if (!space.ok) return space;
  if (space.value < WRITE_RESERVE_BYTES) {
    return failed({
      kind: "low-storage",
      availableBytes: space.value,
      requiredBytes: WRITE_RESERVE_BYTES,
    });
  }
  let id: string;
  let createdAt: string;
  try {
    const now = deps.clock.nowMs();
    id = createUuidV7({ nowMs: () => now, randomBytes: (n) => deps.random.randomBytes(n) });
    if (!ACCOUNT_ID.test(id)) throw new Error("partition id");
    createdAt = isoOf(now);
  } catch {
    return failed(ioFailure("createUuidV7", ROOT_DOCUMENT_PATH));
  }
  const directory = partitionDirectory(id);
  const existed = await attempt("exists", directory, () => fs.exists(directory));
  if (!existed.ok) return existed;
  const cleanUp = async (): Promise<void> => {
    if (!existed.value) await quietly(() => fs.remove(directory));
  };
  const made = await ensurePartitionDirectories(deps, id);
  if (!made.ok) {
    await cleanUp();
    return made;
  }
  const documents = [
    {
      path: documentPath(id, "partition"),
      fields: { partitionId: id, document: "partition", payload: { partitionId: id, createdAt } },
    },
    {
      path: ROOT_DOCUMENT_PATH,
      fields: { partitionId: null, document: ROOT_DOCUMENT, payload: { activePartitionId: id } },
    },
  ];
  for (const { path, fields } of documents) {
    const written = await atomicWrite(deps, path, {
      schemaVersion: version,
      revision: 1,
      writtenAt: createdAt,
      ...fields,
    });
    if (!written.ok) {
      await cleanUp();
      return written;
    }
  }
  return opened(createPartition(deps, id, version));
}

// Points "local.json" at the only partition directory left, when there is exactly one.
export async function adoptSingleSurvivingPartition(
  deps: LocalStoreDependencies,
  version: number,
): Promise<StoreResult<string | null>> {
  const fs = deps.fileSystem;
  const entries = await attempt("list", PARTITIONS_DIRECTORY, () => fs.list(PARTITIONS_DIRECTORY));
  if (!entries.ok) return entries;
  const survivors: string[] = [];
  for (const entry of entries.value) {
    if (!ACCOUNT_ID.test(entry)) continue;
    const path = joinPath(PARTITIONS_DIRECTORY, entry);
    const listed = await attempt("list", path, () => fs.list(path));
    if (!listed.ok) return listed;
    survivors.push(entry);
  }
  if (survivors.length !== 1) return okValue(null);
  const id = survivors[0]!;
  const writtenAt = await attempt("nowMs", ROOT_DOCUMENT_PATH, () => isoOf(deps.clock.nowMs()));
  if (!writtenAt.ok) return writtenAt;
  const written = await atomicWrite(deps, ROOT_DOCUMENT_PATH, {
    schemaVersion: version,
    partitionId: null,
    document: ROOT_DOCUMENT,
    revision: 1,
    writtenAt: writtenAt.value,
    payload: { activePartitionId: id },
  });
  return written.ok ? okValue(id) : written;
}

interface Loaded {
  readonly path: string;
  readonly envelope: DocumentEnvelope;
  readonly migrated: boolean;
}

function upgrade(
  deps: LocalStoreDependencies,
  document: string,
  path: string,
  envelope: DocumentEnvelope,
  version: number,
): StoreResult<Loaded> {
  if (envelope.schemaVersion > version) return failed(unsupported(envelope.schemaVersion, version));
  const migrated = migrateEnvelope(deps, { document, path, envelope }, version);
  if (!migrated.ok) return migrated;
  return okValue({
    path,
    envelope: migrated.value,
    migrated: migrated.value.schemaVersion !== envelope.schemaVersion,
  });
}

async function openSequence(deps: LocalStoreDependencies): Promise<OpenResult> {
  const fs = deps.fileSystem;
  const version = deps.supportedSchemaVersion ?? LOCAL_STORE_SCHEMA_VERSION;
  for (const path of ["", PARTITIONS_DIRECTORY]) {
    const made = await attempt("ensureDirectory", PARTITIONS_DIRECTORY, () =>
      fs.ensureDirectory(path),
    );
    if (!made.ok) return made;
  }
  const recovered = await recoverTemporaryDocuments(deps);
  if (!recovered.ok) return recovered;
  const root = await readEnvelopeAt(deps, ROOT_DOCUMENT_PATH, {
    partitionId: null,
    document: ROOT_DOCUMENT,
  });
  if (!root.ok) return root;
  const upgrades: Loaded[] = [];
  let partitionId: string;
  if (root.value === null) {
    const adopted = await adoptSingleSurvivingPartition(deps, version);
    if (!adopted.ok) return adopted;
    if (adopted.value === null) return createFirstPartition(deps, version);
    partitionId = adopted.value;
  } else {
    const loaded = upgrade(deps, ROOT_DOCUMENT, ROOT_DOCUMENT_PATH, root.value, version);
    if (!loaded.ok) return loaded;
    let payload;
    try {
      payload = parseRootPayload(loaded.value.envelope.payload);
    } catch {
      payload = null;
    }
    if (payload === null || !payload.ok)
      return failed(corrupt(ROOT_DOCUMENT, ROOT_DOCUMENT_PATH, "payload"));
    partitionId = payload.value.activePartitionId;
    if (loaded.value.migrated) upgrades.push(loaded.value);
    const directory = partitionDirectory(partitionId);
    const present = await attempt("exists", directory, () => fs.exists(directory));
    if (!present.ok) return present;
    if (!present.value) return createFirstPartition(deps, version);
  }
  const made = await ensurePartitionDirectories(deps, partitionId);
  if (!made.ok) return made;
  for (const name of STARTUP_DOCUMENTS) {
    const path = documentPath(partitionId, name);
    const read = await readEnvelopeAt(deps, path, { partitionId, document: name });
    if (!read.ok) return read;
    if (read.value === null) continue;
    const loaded = upgrade(deps, name, path, read.value, version);
    if (!loaded.ok) return loaded;
    let accepted: boolean;
    try {
      accepted = parseKnownPayload(name, loaded.value.envelope.payload);
    } catch {
      accepted = false;
    }
    if (!accepted) return failed(corrupt(name, path, "payload"));
    if (loaded.value.migrated) upgrades.push(loaded.value);
  }
  for (const { path, envelope } of upgrades) {
    const written = await atomicWrite(deps, path, envelopeFields(envelope));
    if (!written.ok) return written;
  }
  return opened(createPartition(deps, partitionId, version));
}

// Finds or creates the rider's partition, after every earlier open.
export function openLocalStore(deps: LocalStoreDependencies): Promise<OpenResult> {
  return serializeOpenTask(() => openSequence(deps));
}
