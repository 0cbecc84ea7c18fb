import { canonicalSha256, checkUtcInstant } from "@corvanta/domain";
import type { DocumentEnvelope, EnvelopeFields } from "./ports";
import type { CorruptReason } from "./failures";

export const LOCAL_STORE_SCHEMA_VERSION = 1;
export const WRITE_RESERVE_BYTES = 10_485_760;
export const LOCAL_DOCUMENT_FORMAT = "corvanta-local-document";

const DIGEST = /^[0-9a-f]{64}$/;
export const ACCOUNT_ID =
  /^[0-9a-f]{8}-[0-9a-f]{4}-[1-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

const isPositiveInteger = (value: unknown): value is number =>
  typeof value === "number" && Number.isInteger(value) && value > 0;

function isPlainObject(value: unknown): value is Record<string, unknown> {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return false;
  const proto = Object.getPrototypeOf(value) as unknown;
  return proto === Object.prototype || proto === null;
}

/** Whether `value` is plain JSON; an array with a hole is not. */
export function isJsonValue(value: unknown): boolean {
  if (value === null || typeof value === "string" || typeof value === "boolean") return true;
  if (typeof value === "number") return Number.isFinite(value);
  if (Array.isArray(value)) {
    for (let index = 0; index < value.length; index += 1) {
      if (!isJsonValue(value[index])) return false;
    }
    return true;
  }
  if (isPlainObject(value)) return Object.values(value).every(isJsonValue);
  return false;
}

// A payload nested too deeply to walk is not one this store can check.
function checkedJsonValue(value: unknown): boolean {
  try {
    return isJsonValue(value);
  } catch {
    return false;
  }
}

export function buildEnvelope(
  fields: EnvelopeFields,
  sha256Text: (text: string) => string,
): DocumentEnvelope {
  return {
    format: LOCAL_DOCUMENT_FORMAT,
    schemaVersion: fields.schemaVersion,
    partitionId: fields.partitionId,
    document: fields.document,
    revision: fields.revision,
    writtenAt: fields.writtenAt,
    payloadSha256: canonicalSha256(fields.payload, sha256Text),
    payload: fields.payload,
  };
}

export function serializeEnvelope(
  fields: EnvelopeFields,
  sha256Text: (text: string) => string,
): string {
  return JSON.stringify(buildEnvelope(fields, sha256Text));
}

export function envelopeFields(envelope: EnvelopeFields): EnvelopeFields {
  const { schemaVersion, partitionId, document, revision, writtenAt, payload } = envelope;
  return { schemaVersion, partitionId, document, revision, writtenAt, payload };
}

export interface ExpectedDocument {
  readonly partitionId: string | null;
  readonly document: string;
}

export type EnvelopeCheck =
  | { readonly ok: true; readonly envelope: DocumentEnvelope }
  | { readonly ok: false; readonly reason: CorruptReason };

export function parseEnvelope(
  text: string,
  expected: ExpectedDocument,
  sha256Text: (text: string) => string,
): EnvelopeCheck {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { ok: false, reason: "unreadable" };
  }
  if (!isPlainObject(value)) return { ok: false, reason: "unreadable" };
  const v = value;
  if (!isPositiveInteger(v.schemaVersion)) return { ok: false, reason: "schema" };
  const formatOk =
    v.format === LOCAL_DOCUMENT_FORMAT &&
    typeof v.document === "string" &&
    v.document === expected.document &&
    (v.partitionId === null || typeof v.partitionId === "string") &&
    v.partitionId === expected.partitionId &&
    isPositiveInteger(v.revision) &&
    typeof v.writtenAt === "string" &&
    typeof checkUtcInstant(v.writtenAt) === "number" &&
    typeof v.payloadSha256 === "string" &&
    DIGEST.test(v.payloadSha256) &&
    "payload" in v &&
    checkedJsonValue(v.payload) &&
    (v.partitionId === null || ACCOUNT_ID.test(v.partitionId as string));
  if (!formatOk) return { ok: false, reason: "format" };
  let digest: string;
  try {
    digest = canonicalSha256(v.payload, sha256Text);
  } catch {
    return { ok: false, reason: "format" };
  }
  if (digest !== v.payloadSha256) return { ok: false, reason: "checksum" };
  return {
    ok: true,
    envelope: {
      format: LOCAL_DOCUMENT_FORMAT,
      schemaVersion: v.schemaVersion,
      partitionId: v.partitionId as string | null,
      document: v.document as string,
      revision: v.revision as number,
      writtenAt: v.writtenAt as string,
      payloadSha256: v.payloadSha256 as string,
      payload: v.payload,
    },
  };
}
