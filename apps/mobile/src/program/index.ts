export { addOutdoor, done, schedule } from "./calendar";
export type { ProgramRide } from "./calendar";
export { dateKey, daysBetween, plus, ridden, validDay, weekday, weekOf } from "./dates";
export type { DayKey } from "./dates";
export { changeProgram, readProgram } from "./document";
export { durations, forDuration, localOptions } from "./options";
export type {
  LocalOptions,
  QuickPreview,
  QuickSource,
  Suggestion,
  SuggestionReason,
} from "./options";
export { planDays, propose } from "./plan";
export type { PlanCandidate, Proposal, ReviewDigest, Reviews } from "./plan";
export { report, weeklyProgress } from "./report";
export type { PeriodRecord, PeriodReport, WeeklyProgress } from "./report";
export {
  challenges,
  goals,
  initial,
  PREFERENCE_MAX,
  PROGRAM_DOCUMENT,
  styles,
  trainingProgramParser,
  voices,
} from "./schema";
export type {
  CalendarEntry,
  CoachStyle,
  Course,
  Favorite,
  Goal,
  OutsideActivity,
  TrainingProgram,
} from "./schema";
export { useProgram } from "./useProgram";
export type { ProgramHandle } from "./useProgram";
