export { GENERATED_WORKOUT_LIMITS, buildGeneratedWorkout } from "./builder";
export type { BuildOptions, GeneratedWorkout, WorkoutDesign } from "./builder";
export {
  ACCESS_TIMEOUT_MS,
  GENERATION_TIMEOUT_MS,
  callFailureOf,
  checkGenerationAccess,
  functionCaller,
  generateWorkout,
  limitHours,
} from "./calls";
export type {
  CallFailure,
  CallFunction,
  DesignFailure,
  FunctionReply,
  GenerateOptions,
  GenerateResult,
} from "./calls";
export {
  ANALYSIS_NOTICE,
  ANALYSIS_NOTICE_VERSION,
  WORKOUT_GENERATION_V1,
  WORKOUT_NOTICE_VERSION,
} from "./notices";
export type { AiNotice } from "./notices";
export { createGeneratedStore, useGeneratedStore } from "./store";
export type {
  CommitOptions,
  GeneratedSnapshot,
  GeneratedStore,
  StoredGeneratedWorkout,
} from "./store";
export { createGeneratedActions, isWorkoutReferenced } from "./actions";
export type { GeneratedActions, GeneratedActionsDependencies } from "./actions";
export { ensureWorkoutRow, isSameWorkout, parseWorkoutRow, riderWorkoutRow } from "./rows";
export type { RemoteGeneratedWorkout, RowOutcome } from "./rows";
export { createGeneratedQueueHooks, syncGeneratedWorkouts } from "./sync";
export type {
  GeneratedQueueDependencies,
  GeneratedSyncOutcome,
  GeneratedSyncStore,
} from "./sync";
export type { GeneratedWorkoutsPorts } from "./current";
export {
  commitGeneratedWorkouts,
  connectGeneratedWorkouts,
  generatedActions,
  requestGeneratedWorkout,
  requestGenerationAccess,
  generatedForQueue,
  generatedStore,
  getGeneratedSnapshot,
  markGeneratedCorrupt,
  markGeneratedWorkoutsLoading,
  openGeneratedWorkouts,
  readGeneratedWorkouts,
  retryGeneratedRead,
  subscribeGeneratedWorkouts,
  useGeneratedWorkouts,
} from "./current";
export { createCreateWorkoutFlow } from "./flow";
export type { CreateWorkoutFlow, CreateWorkoutFlowDependencies, CreateWorkoutState } from "./flow";
export { CreateWorkoutScreen, GeneratedCorruptNotice, createErrorText } from "./screens";
export type { CreateWorkoutScreenProps, GeneratedCorruptNoticeProps } from "./screens";
export { followGeneratedWorkouts } from "./follower";
export type { GeneratedFollowerDependencies } from "./follower";
