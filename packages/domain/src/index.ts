export { ok, err, issue, collect, assertNever } from "./result/result";
export type { Issue, IssueCode, Result, ValidationIssue } from "./result/result";
export {
  atRoot,
  keyPath,
  isUnknownArray,
  isPlainRecord,
  string,
  nonEmptyString,
  number,
  integer,
  positiveInteger,
  nonNegativeInteger,
  nonNegativeNumber,
  boolean,
  literalUnion,
  nullableOf,
  optionalOf,
  arrayOf,
  objectOf,
  refined,
  variantOf,
} from "./result/validators";
export type { Validator, OptionalField, Shape, ShapeValue } from "./result/validators";

export { sha256Text, sha256Bytes, utf8Encode } from "./digest/sha256";
export { canonicalize, canonicalSha256 } from "./digest/canonical";

export {
  createUuidV7,
  uuidV7Parser,
  riderAccountIdParser,
  ftpRecordIdParser,
  catalogWorkoutIdParser,
  workoutVersionIdParser,
  workoutCollectionIdParser,
  rideIdParser,
  rideRecordingIdParser,
  consentReceiptIdParser,
  privacyRequestIdParser,
  parseUuidV7,
  parseRiderAccountId,
  parseFtpRecordId,
  parseCatalogWorkoutId,
  parseWorkoutVersionId,
  parseWorkoutCollectionId,
  parseRideId,
  parseRideRecordingId,
  parseConsentReceiptId,
  parsePrivacyRequestId,
} from "./ids/uuid";
export type { UuidV7Sources } from "./ids/uuid";

export { checkUtcInstant, instantMs } from "./scalars/instant";
export {
  wattsParser,
  secondsParser,
  positiveSecondsParser,
  percentParser,
  intensityPercentParser,
  kilojoulesParser,
  tssParser,
  intensityFactorParser,
  utcInstantParser,
  sha256HexParser,
  contentSchemaVersionParser,
  catalogRevisionParser,
  byteCountParser,
  parseWatts,
  parseSeconds,
  parsePercent,
  parseIntensityPercent,
  parseKilojoules,
  parseTss,
  parseIntensityFactor,
  parseUtcInstant,
  parseSha256Hex,
  parseContentSchemaVersion,
  parseCatalogRevision,
  parseByteCount,
} from "./scalars/units";

export {
  INTERFACE_LOCALES,
  UNIT_SYSTEMS,
  FTP_SOURCES,
  WORKOUT_VERSION_STATUSES,
  CATALOG_AVAILABILITIES,
  CATALOG_CONTENT_LOCALES,
  FTP_ASSESSMENT_RULES,
  RIDE_OUTCOMES,
  RIDE_RECORDING_STATUSES,
  RIDE_DELIVERY_STATES,
  PENDING_DELETION_STATES,
  CONSENT_PURPOSES,
  CONSENT_ACTIONS,
  PRIVACY_REQUEST_KINDS,
  PRIVACY_REQUEST_STATES,
  interfaceLocaleParser,
  unitSystemParser,
  ftpSourceParser,
  workoutVersionStatusParser,
  catalogAvailabilityParser,
  catalogContentLocaleParser,
  ftpAssessmentRuleParser,
  rideOutcomeParser,
  rideRecordingStatusParser,
  rideDeliveryStateParser,
  pendingDeletionStateParser,
  consentPurposeParser,
  consentActionParser,
  privacyRequestKindParser,
  privacyRequestStateParser,
} from "./records/vocabularies";
export type {
  InterfaceLocale,
  UnitSystem,
  FtpSource,
  WorkoutVersionStatus,
  CatalogAvailability,
  CatalogContentLocale,
  FtpAssessmentRule,
  RideOutcome,
  RideRecordingStatus,
  RideDeliveryState,
  PendingDeletionState,
  ConsentPurpose,
  ConsentAction,
  PrivacyRequestKind,
  PrivacyRequestState,
} from "./records/vocabularies";

export {
  riderProfileParser,
  parseRiderProfile,
  toWireRiderProfile,
  riderAccountRefParser,
  parseRiderAccountRef,
  ftpRecordParser,
  parseFtpRecord,
  toWireFtpRecord,
  ftpSuggestionParser,
  parseFtpSuggestion,
  toWireFtpSuggestion,
  catalogWorkoutParser,
  parseCatalogWorkout,
  workoutVersionParser,
  parseWorkoutVersion,
  workoutVersionPreviewParser,
  parseWorkoutVersionPreview,
  workoutCollectionParser,
  parseWorkoutCollection,
  catalogSnapshotParser,
  parseCatalogSnapshot,
  toWireCatalogSnapshot,
  catalogPublicationRefParser,
  parseCatalogPublicationRef,
  rideParser,
  parseRide,
  toWireRide,
  rideRecordingParser,
  parseRideRecording,
  toWireRideRecording,
  pendingRideParser,
  parsePendingRide,
  toWirePendingRide,
  pendingDeletionParser,
  parsePendingDeletion,
  toWirePendingDeletion,
  consentReceiptParser,
  parseConsentReceipt,
  toWireConsentReceipt,
  privacyRequestParser,
  parsePrivacyRequest,
  releaseRevisionsParser,
  parseReleaseRevisions,
  parseRideWithRefs,
  detectPotentialDuplicate,
} from "./records/records";
export type {
  Parsed,
  RiderProfile,
  RiderAccountRef,
  FtpRecord,
  FtpSuggestion,
  CatalogWorkout,
  WorkoutVersion,
  WorkoutVersionPreview,
  WorkoutCollection,
  CatalogSnapshot,
  CatalogPublicationRef,
  Ride,
  RideSummary,
  RideFile,
  RideRecording,
  PendingRide,
  PendingDeletion,
  ConsentReceipt,
  PrivacyRequest,
  ReleaseRevisions,
  RideRefsInput,
  PotentialDuplicate,
} from "./records/records";

export {
  SUPPORTED_CONTENT_SCHEMA_VERSION,
  contentSegmentParser,
  timedInstructionParser,
  ftpAssessmentProtocolParser,
  rideContentParser,
  parseRideContent,
  toWireRideContent,
  computeContentHash,
  verifyContentHash,
} from "./content/rideContent";
export type {
  ContentSegment,
  TimedInstruction,
  FtpAssessmentProtocol,
  RideContent,
} from "./content/rideContent";
export { contentFromRows } from "./content/segmentRows";
export type { SegmentRow } from "./content/segmentRows";

export {
  wattsForFtpPercent,
  ftpPercentAt,
  targetWattsAt,
  expandTargetPercents,
  expandTargetWatts,
} from "./workout/targets";
export type { TargetBasis } from "./workout/targets";
export { workoutSteps } from "./workout/steps";
export type { WorkoutStep } from "./workout/steps";
export {
  plannedDurationSeconds,
  plannedAverageFtpPercent,
  plannedPeakFtpPercent,
  plannedKilojoules,
  plannedNormalizedPowerWatts,
  plannedIntensityFactor,
  plannedTss,
  plannedTimeInZoneSeconds,
  zoneFocus,
} from "./workout/planned";
export {
  FTP_ZONE_BOUNDARIES,
  ftpZoneIndex,
  immutableZoneSeconds,
  zoneFocusParser,
} from "./workout/zones";
export type { ZoneSeconds } from "./workout/zones";

export {
  ENGINE_COUNTDOWN_MS,
  TRAINER_SILENCE_PAUSE_MS,
  INTENSITY_MIN_PERCENT,
  INTENSITY_MAX_PERCENT,
  INTENSITY_STEP_PERCENT,
  TARGET_KEEPALIVE_SECONDS,
  ENGINE_SNAPSHOT_SCHEMA_VERSION,
  REWIND_GRACE_SECONDS,
  ENGINE_PHASES,
  ENGINE_END_CHOICES,
  ENGINE_REJECTION_CODES,
  ENGINE_BOOKKEEPING_EVENTS,
  ENGINE_TRAINER_INTENTS,
  ENGINE_JOURNAL_EVENTS,
  ENGINE_BARE_JOURNAL_EVENTS,
} from "./engine/types";
export type {
  EnginePhase,
  EngineEndChoice,
  EngineRejectionCode,
  EngineTrainerIntent,
  EngineJournalEventName,
  BareJournalEventName,
  PendingConfirmation,
  SkipRange,
  TrainerSample,
  HeartRateSample,
  EngineState,
  EngineEvent,
  EngineEventKind,
  JournalEventEffect,
  JournalSampleEffect,
  MetricsSampleEffect,
  TrainerIntentEffect,
  EngineEffect,
  SuggestFtpEffect,
  EngineRejection,
  EngineTransition,
} from "./engine/types";
export {
  createInitialEngineState,
  applyEngineEvent,
  startAfterPreflightCountdown,
  cancelPendingReentry,
} from "./engine/engine";
export type { InitialEngineOptions } from "./engine/engine";
export {
  totalWorkoutSeconds,
  workoutTickOf,
  effectiveIntensityPercent,
  currentTargetWatts,
  isInsideScoredInterval,
  recordingStatusOf,
} from "./engine/derive";

export { createRideMetricsAccumulator } from "./metrics/accumulator";
export type {
  ActiveSecondValues,
  RideMetricsSnapshot,
  RideMetricsAccumulator,
} from "./metrics/accumulator";
export {
  FTP_SUGGESTION_FACTOR,
  FTP_SUGGESTION_WINDOW_SECONDS,
  computeFtpSuggestion,
  computeFtpSuggestionWatts,
  ftpSuggestionRuleVersion,
} from "./ftp/suggestion";

export { serializeEngineSnapshot, restoreEngineSnapshot } from "./snapshot/snapshot";
export type { EngineSnapshot } from "./snapshot/snapshot";
export { recoverEngineFromSnapshot, recoverEndedEngineFromSnapshot } from "./snapshot/recovery";
export type { RecoveredEngine } from "./snapshot/recovery";
