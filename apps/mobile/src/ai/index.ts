export {
  breaksCoachScope,
  hasTrainingContext,
  hasUnrelatedQuestion,
  isWorkoutRequest,
  rideTopic,
  type RideTopic,
} from "./scope";
export { isRideState } from "./rideState";
export { canonicalWelcome } from "./welcome";
export { normalizeText } from "./normalize";
