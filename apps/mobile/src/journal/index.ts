export {
  CHECKPOINT_DOCUMENT,
  CHECKPOINT_INTERVAL_MS,
  HEADER_DOCUMENT,
  JOURNAL_FILENAME,
  JOURNAL_PLAIN_EVENTS,
  JOURNAL_SAMPLE_NUMERIC_FIELDS,
  JOURNAL_SCHEMA_VERSION,
  JOURNAL_START_RESERVE_BYTES,
  JOURNAL_TEMP,
  checkpointEnvelopeParser,
  discardedTailOf,
  durableActiveSecondOf,
  endedOutcomeOf,
  headerParser,
  parseJournalEntry,
  parseJournalLine,
  parseJournalText,
  serializeJournalLine,
} from "./format";
export type {
  JournalEffect,
  JournalEntry,
  ParsedJournalText,
  RecordingCheckpoint,
  RecordingHeader,
  ReleaseInfo,
} from "./format";
export { createJournalRuntimeState, createRideJournal } from "./journal";
export type {
  JournalFailure,
  JournalResult,
  RecordingAck,
  RecordingRecovery,
  RecoveryChoice,
  RideJournal,
  RideJournalDependencies,
  SealedJournal,
  StartInput,
} from "./journal";
export {
  createNativeRideJournalDependencies,
  releaseInfo,
  DESKTOP_APP_VERSION,
} from "./dependencies";
