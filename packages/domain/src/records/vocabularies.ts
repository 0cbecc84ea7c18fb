import { literalUnion } from "../result/validators";

export const INTERFACE_LOCALES = Object.freeze(["es-MX", "en"] as const);
export const UNIT_SYSTEMS = Object.freeze(["metric", "imperial"] as const);
export const FTP_SOURCES = Object.freeze(["manual", "assessment_accepted"] as const);
export const WORKOUT_VERSION_STATUSES = Object.freeze(["draft", "in_review", "published"] as const);
export const CATALOG_AVAILABILITIES = Object.freeze(["active", "retired"] as const);
export const CATALOG_CONTENT_LOCALES = Object.freeze(["es"] as const);
export const FTP_ASSESSMENT_RULES = Object.freeze(["ramp_75_best_rolling_60s"] as const);
export const RIDE_OUTCOMES = Object.freeze(["completed", "ended_early"] as const);
export const RIDE_RECORDING_STATUSES = Object.freeze(["recording", "finalizing"] as const);
export const RIDE_DELIVERY_STATES = Object.freeze(["pending_upload", "verified"] as const);
export const PENDING_DELETION_STATES = Object.freeze(["pending", "verified_gone"] as const);
export const CONSENT_PURPOSES = Object.freeze([
  "terms",
  "age_18_plus",
  "sensitive_ride_processing",
  "heart_rate",
  "diagnostics",
  "analytics",
] as const);
export const CONSENT_ACTIONS = Object.freeze(["granted", "withdrawn"] as const);
export const PRIVACY_REQUEST_KINDS = Object.freeze([
  "access",
  "rectify",
  "cancel",
  "oppose",
  "export",
  "account_deletion",
] as const);
export const PRIVACY_REQUEST_STATES = Object.freeze([
  "received",
  "verifying",
  "fulfilling",
  "completed",
  "rejected",
] as const);

export type InterfaceLocale = (typeof INTERFACE_LOCALES)[number];
export type UnitSystem = (typeof UNIT_SYSTEMS)[number];
export type FtpSource = (typeof FTP_SOURCES)[number];
export type WorkoutVersionStatus = (typeof WORKOUT_VERSION_STATUSES)[number];
export type CatalogAvailability = (typeof CATALOG_AVAILABILITIES)[number];
export type CatalogContentLocale = (typeof CATALOG_CONTENT_LOCALES)[number];
export type FtpAssessmentRule = (typeof FTP_ASSESSMENT_RULES)[number];
export type RideOutcome = (typeof RIDE_OUTCOMES)[number];
export type RideRecordingStatus = (typeof RIDE_RECORDING_STATUSES)[number];
export type RideDeliveryState = (typeof RIDE_DELIVERY_STATES)[number];
export type PendingDeletionState = (typeof PENDING_DELETION_STATES)[number];
export type ConsentPurpose = (typeof CONSENT_PURPOSES)[number];
export type ConsentAction = (typeof CONSENT_ACTIONS)[number];
export type PrivacyRequestKind = (typeof PRIVACY_REQUEST_KINDS)[number];
export type PrivacyRequestState = (typeof PRIVACY_REQUEST_STATES)[number];

export const interfaceLocaleParser = literalUnion(INTERFACE_LOCALES, "format");
export const unitSystemParser = literalUnion(UNIT_SYSTEMS, "format");
export const ftpSourceParser = literalUnion(FTP_SOURCES, "format");
export const workoutVersionStatusParser = literalUnion(WORKOUT_VERSION_STATUSES, "unknown-status");
export const catalogAvailabilityParser = literalUnion(CATALOG_AVAILABILITIES, "unknown-status");
export const catalogContentLocaleParser = literalUnion(CATALOG_CONTENT_LOCALES, "format");
export const ftpAssessmentRuleParser = literalUnion(FTP_ASSESSMENT_RULES, "format");
export const rideOutcomeParser = literalUnion(RIDE_OUTCOMES, "unknown-status");
export const rideRecordingStatusParser = literalUnion(RIDE_RECORDING_STATUSES, "unknown-status");
export const rideDeliveryStateParser = literalUnion(RIDE_DELIVERY_STATES, "unknown-status");
export const pendingDeletionStateParser = literalUnion(PENDING_DELETION_STATES, "unknown-status");
export const consentPurposeParser = literalUnion(CONSENT_PURPOSES, "format");
export const consentActionParser = literalUnion(CONSENT_ACTIONS, "unknown-status");
export const privacyRequestKindParser = literalUnion(PRIVACY_REQUEST_KINDS, "format");
export const privacyRequestStateParser = literalUnion(PRIVACY_REQUEST_STATES, "unknown-status");
