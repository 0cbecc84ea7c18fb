import { envelopeFields, parseEnvelope, serializeEnvelope } from "./envelope";
import { corrupt, failed, ioFailure, okValue, unsupported, type StoreResult } from "./failures";
import type { DocumentEnvelope, LocalStoreDependencies } from "./ports";

export interface MigrationSubject {
  readonly document: string;
  readonly path: string;
  readonly envelope: DocumentEnvelope;
}

// Steps the envelope one registered migration at a time up to the target version.
export function migrateEnvelope(
  deps: LocalStoreDependencies,
  subject: MigrationSubject,
  targetVersion: number,
): StoreResult<DocumentEnvelope> {
  let envelope = subject.envelope;
  while (envelope.schemaVersion < targetVersion) {
    const migration = deps.migrations?.get(envelope.schemaVersion);
    if (migration === undefined) return failed(unsupported(envelope.schemaVersion, targetVersion));
    let text: string;
    try {
      const next = migration(envelope);
      if (next.schemaVersion !== envelope.schemaVersion + 1) {
        return failed(unsupported(next.schemaVersion, targetVersion));
      }
      text = serializeEnvelope(envelopeFields(next), deps.sha256Text);
    } catch {
      return failed(ioFailure("migration", subject.path));
    }
    const checked = parseEnvelope(
      text,
      { partitionId: subject.envelope.partitionId, document: subject.envelope.document },
      deps.sha256Text,
    );
    if (!checked.ok) return failed(corrupt(subject.document, subject.path, checked.reason));
    envelope = checked.envelope;
  }
  return okValue(envelope);
}
