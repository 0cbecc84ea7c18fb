export { atomicWrite, readEnvelopeAt } from "./atomicWrite";
export type { WriteOptions } from "./atomicWrite";
export { createPartitionDocuments } from "./documents";
export type { DocumentOperations, PartitionDocuments, PayloadParser } from "./documents";
export {
  buildEnvelope,
  envelopeFields,
  isJsonValue,
  LOCAL_DOCUMENT_FORMAT,
  LOCAL_STORE_SCHEMA_VERSION,
  parseEnvelope,
  serializeEnvelope,
  WRITE_RESERVE_BYTES,
} from "./envelope";
export type { EnvelopeCheck, ExpectedDocument } from "./envelope";
export { corrupt, hexOf, ioFailure, okWrite, unsupported } from "./failures";
export type { CorruptReason, IoOperation, StoreFailure, StoreResult } from "./failures";
export { parseKnownPayload } from "./known";
export {
  DOCUMENT_NAME,
  documentPath,
  KNOWN_DOCUMENTS,
  partitionDirectory,
  STARTUP_DOCUMENTS,
  temporaryDocumentOf,
} from "./layout";
export { migrateEnvelope } from "./migration";
export { adoptSingleSurvivingPartition, createFirstPartition, openLocalStore } from "./open";
export type { OpenResult } from "./open";
export type {
  Clock,
  DocumentEnvelope,
  EnvelopeFields,
  LocalFileSystem,
  LocalStoreDependencies,
  Migration,
  RandomSource,
} from "./ports";
export { quarantineDocument } from "./quarantine";
export type { QuarantineResult } from "./quarantine";
export { serializeOpenTask, serializePartitionTask } from "./queues";
export { recoverDocumentTemps, recoverTemporaryDocuments, removeDocumentTemps } from "./recovery";
