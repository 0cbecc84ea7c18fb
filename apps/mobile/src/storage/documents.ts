import type { Result } from "@corvanta/domain";
import { atomicWrite, readEnvelopeAt, type WriteOptions } from "./atomicWrite";
import { attempt, isoOf } from "./call";
import { isJsonValue } from "./envelope";
import {
  corrupt,
  failed,
  ioFailure,
  okValue,
  okWrite,
  unsupported,
  type StoreResult,
} from "./failures";
import { parseKnownPayload } from "./known";
import { DOCUMENT_NAME, documentPath } from "./layout";
import { migrateEnvelope } from "./migration";
import type { DocumentEnvelope, LocalStoreDependencies } from "./ports";
import { serializePartitionTask } from "./queues";
import { recoverDocumentTemps, removeDocumentTemps } from "./recovery";

export type PayloadParser<T> = (payload: unknown, path: string) => Result<T>;

export interface DocumentOperations {
  read<T>(name: string, parser: PayloadParser<T>): Promise<StoreResult<T | null>>;
  write(name: string, payload: unknown, options?: WriteOptions): Promise<StoreResult<undefined>>;
  clear(name: string): Promise<StoreResult<undefined>>;
  sweepTemps(name: string): Promise<StoreResult<undefined>>;
}

export interface PartitionDocuments extends DocumentOperations {
  transaction<T>(work: (ops: DocumentOperations) => Promise<T>): Promise<T>;
}

function documentOperations(
  deps: LocalStoreDependencies,
  partitionId: string,
  supportedVersion: number,
): DocumentOperations {
  const checkName = (name: string): StoreResult<string> =>
    DOCUMENT_NAME.test(name)
      ? okValue(documentPath(partitionId, name))
      : failed(ioFailure("document-name", name));

  const lookup = async (
    name: string,
    path: string,
  ): Promise<StoreResult<DocumentEnvelope | null>> => {
    const expected = { partitionId, document: name };
    const first = await readEnvelopeAt(deps, path, expected);
    if (!first.ok || first.value !== null) return first;
    const recovered = await recoverDocumentTemps(deps, partitionId, name);
    if (!recovered.ok) return recovered;
    return readEnvelopeAt(deps, path, expected);
  };

  const current = async (
    name: string,
    path: string,
  ): Promise<StoreResult<{ envelope: DocumentEnvelope; migrated: boolean } | null>> => {
    const found = await lookup(name, path);
    if (!found.ok || found.value === null) return found as StoreResult<null>;
    if (found.value.schemaVersion > supportedVersion) {
      return failed(unsupported(found.value.schemaVersion, supportedVersion));
    }
    const migrated = migrateEnvelope(
      deps,
      { document: name, path, envelope: found.value },
      supportedVersion,
    );
    if (!migrated.ok) return migrated;
    return okValue({
      envelope: migrated.value,
      migrated: migrated.value.schemaVersion !== found.value.schemaVersion,
    });
  };

  return {
    async read<T>(name: string, parser: PayloadParser<T>): Promise<StoreResult<T | null>> {
      const path = checkName(name);
      if (!path.ok) return path;
      const found = await current(name, path.value);
      if (!found.ok || found.value === null) return found as StoreResult<null>;
      let parsed: Result<T>;
      try {
        parsed = parser(found.value.envelope.payload, "$");
      } catch {
        return failed(corrupt(name, path.value, "payload"));
      }
      if (!parsed.ok) return failed(corrupt(name, path.value, "payload"));
      if (found.value.migrated) {
        const written = await atomicWrite(deps, path.value, found.value.envelope);
        if (!written.ok) return written;
      }
      return okValue(parsed.value);
    },

    async write(name, payload, options = {}) {
      const path = checkName(name);
      if (!path.ok) return path;
      if (name === "partition") return failed(ioFailure("reserved-document", path.value));
      const found = await current(name, path.value);
      if (!found.ok) return found;
      let accepted: boolean;
      try {
        accepted = isJsonValue(payload) && parseKnownPayload(name, payload);
      } catch {
        accepted = false;
      }
      if (!accepted) return failed({ kind: "invalid-payload", document: name });
      const writtenAt = await attempt("clock", path.value, () => isoOf(deps.clock.nowMs()));
      if (!writtenAt.ok) return writtenAt;
      return atomicWrite(
        deps,
        path.value,
        {
          schemaVersion: supportedVersion,
          partitionId,
          document: name,
          revision: (found.value?.envelope.revision ?? 0) + 1,
          writtenAt: writtenAt.value,
          payload,
        },
        options,
      );
    },

    async clear(name) {
      const path = checkName(name);
      if (!path.ok) return path;
      if (name === "partition") return failed(ioFailure("reserved-document", path.value));
      const removed = await attempt("remove", path.value, () => deps.fileSystem.remove(path.value));
      if (!removed.ok) return removed;
      return removeDocumentTemps(deps, partitionId, name);
    },

    async sweepTemps(name) {
      const path = checkName(name);
      if (!path.ok) return path;
      const present = await attempt("exists", path.value, () => deps.fileSystem.exists(path.value));
      if (!present.ok) return present;
      if (!present.value) return okWrite();
      return removeDocumentTemps(deps, partitionId, name);
    },
  };
}

// The document operations of one partition, each one task of the partition's queue.
export function createPartitionDocuments(
  deps: LocalStoreDependencies,
  partitionId: string,
  supportedVersion: number,
): PartitionDocuments {
  const ops = documentOperations(deps, partitionId, supportedVersion);
  const queued = <T>(task: () => Promise<T>): Promise<T> =>
    serializePartitionTask(partitionId, task);
  return {
    read: (name, parser) => queued(() => ops.read(name, parser)),
    write: (name, payload, options) => queued(() => ops.write(name, payload, options)),
    clear: (name) => queued(() => ops.clear(name)),
    sweepTemps: (name) => queued(() => ops.sweepTemps(name)),
    transaction: (work) => queued(() => work(ops)),
  };
}
