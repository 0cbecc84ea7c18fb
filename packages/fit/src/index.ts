export { FIT_ISSUE_CODES } from "./issues";
export type { FitIssue, FitIssueCode, FitResult } from "./issues";
export { FIT_EPOCH_MS, FIT_MAX_DATE_TIME_SECONDS, MESG, SDK_NAMES } from "./profile";
export { MARKER_NAMESPACE, createFitWriter, isFitStartInstant } from "./writer";
export type {
  FitEncoding,
  FitWriter,
  FitWriterCheckpoint,
  FitWriterEntry,
  FitWriterInit,
} from "./writer";
export { validateFitFile } from "./validator";
export type { FitFileSummary } from "./validator";
export { cyclingSessions } from "./sessions";
export type { CyclingSession } from "./sessions";
