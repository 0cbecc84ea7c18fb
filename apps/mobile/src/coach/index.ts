export {
  CONSUMPTION_OPERATIONS,
  COACH_ACCESS_TIMEOUT_MS,
  COACH_SESSION_TIMEOUT_MS,
  COACH_SPEAK_TIMEOUT_MS,
  MAX_RIDE_STATE_CHARACTERS,
  MAX_SDP_CHARACTERS,
  VOICE_COACH_NOTICE_VERSION,
  WELCOME_VERSION,
  availability,
  checkCoachAccess,
  isValidSdp,
  loadConsumption,
  openCoachSession,
  parseConsumption,
  sanitizeCoachHistory,
  sanitizeCoachText,
  speakCoachCue,
} from "./calls";
export type { CoachTurn, ConsumptionOperation, ConsumptionRecord, FeatureUsage } from "./calls";
export {
  CLOSE_GRACE_MS,
  CONNECT_READY_TIMEOUT_MS,
  CONVERSATION_LIMIT_MS,
  SILENCE_TIMEOUT_MS,
  SPEAKING_TAIL_MS,
  STATE_UPDATE_INTERVAL_MS,
  createCoachController,
  parseCoachMessage,
} from "./controller";
export {
  INITIAL_CUE_CURSOR,
  createWelcomeCache,
  deviceCue,
  selectProactiveCoachCue,
  welcomeKey,
} from "./cues";
export type { CueCursor, CuePreferences, CueSnapshot, WelcomeCache } from "./cues";
export { createVoiceCoachDocumentStore, useVoiceCoachDocument } from "./document";
export type { VoiceCoachDocumentStore, VoiceCoachNotice } from "./document";
export {
  CoachBand,
  CoachButton,
  CoachNoticeModal,
  coachErrorText,
  coachPhaseText,
} from "./elements";
export { ConsumptionCenter, WelcomeControl } from "./hub";
export type { ConsumptionCenterProps, UsageState, WelcomeControlProps } from "./hub";
export { VOICE_COACH_V1, WELCOME_NOTICE } from "./notices";
export { isCoachRideActive, readRideState } from "./rideRead";
export type { CoachRideSettings, CoachRideSource } from "./rideRead";
export { buildCoachRideState, coachClock } from "./rideState";
export type { CoachRideView } from "./rideState";
export { reference, shortcut, sustainedDrop } from "./rideTools";
export type { Shortcut } from "./rideTools";
export type { CoachHostPorts, CockpitCoach } from "./current";
export {
  cockpitCoach,
  coachRideSettings,
  connectVoiceCoachPorts,
  voiceCoachPorts,
  getVoiceCoachController,
  installVoiceCoach,
  useVoiceCoach,
  voiceCoachActions,
  voiceCoachDocument,
} from "./current";
export { INITIAL_COACH_STATE } from "./types";
export type {
  CoachAudio,
  CoachCalls,
  CoachController,
  CoachControllerDependencies,
  CoachError,
  CoachPhase,
  CoachRideRead,
  CoachState,
  CoachTransport,
  MicrophoneAnswer,
} from "./types";
export { followVoiceCoach } from "./follower";
export type { CoachFollowerDependencies, Followed } from "./follower";
export { createSessionCoachCalls } from "./sessionCalls";
export type { SessionCoachCallsDependencies } from "./sessionCalls";
export { cockpitRideSource, startVoiceCoach } from "./start";
export type { VoiceCoachStartPorts } from "./start";
