import type { CallFailure } from "../generated/calls";
import type { CoachCallResult, CoachTurn, OpenSessionRequest } from "./calls";
import type { CueSnapshot } from "./cues";

/** Why the coach stopped or could not start. */
export type CoachError =
  | CallFailure
  | { readonly kind: "connection_lost" }
  | { readonly kind: "mic_denied" }
  | { readonly kind: "mic_blocked" };

export type CoachPhase = "idle" | "connecting" | "listening" | "speaking" | "closing";

/** What the cockpit shows of the coach; replaced as a whole on each change. */
export interface CoachState {
  readonly access: "unknown" | "enabled" | "disabled";
  readonly phase: CoachPhase;
  readonly noticeOpen: boolean;
  readonly noticeSaving: boolean;
  readonly noticeFailed: boolean;
  readonly lastCoachText: string | null;
  readonly error: CoachError | null;
}

export const INITIAL_COACH_STATE: CoachState = Object.freeze({
  access: "unknown",
  phase: "idle",
  noticeOpen: false,
  noticeSaving: false,
  noticeFailed: false,
  lastCoachText: null,
  error: null,
});

/** The ride as the coach reads it; null when no ride runs. */
export interface CoachRideRead {
  readonly text: string;
  readonly intervalKey: string | null;
  readonly rideRunning: boolean;
  readonly cueSnapshot: CueSnapshot | null;
}

/** The peer connection of one conversation. */
export interface CoachTransport {
  /** The local offer SDP; rejects once closed ("Session ended") or without one ("Missing offer"). */
  createOffer(handlers: {
    readonly onMessage: (text: string) => void;
    readonly onDisconnected: () => void;
  }): Promise<string>;
  applyAnswer(sdp: string): Promise<void>;
  /** True when the text went out on the data channel. */
  send(text: string): boolean;
  /** Stops the microphone tracks and the remote audio and closes the peer; idempotent. */
  close(): void;
}

export type MicrophoneAnswer = "granted" | "denied" | "blocked";

/** The audio helpers of the web view. */
export interface CoachAudio {
  speakLocal(text: string, language: "en-US" | "es-MX"): void;
  startSession(): void;
  stopSession(): void;
  playReadyCue(): void;
  /** Plays a base64 MP3; false when it could not play. */
  playCueAudio(base64: string): Promise<boolean>;
  /** Stops a cue being played or spoken. */
  stopCueAudio(): void;
  requestMicrophone(): Promise<MicrophoneAnswer>;
  openMicrophoneSettings(): void;
  showingMicrophonePrompt(): boolean;
}

/** The coach calls bound to the current session; "session" without a usable one. */
export interface CoachCalls {
  checkAccess(signal: AbortSignal): Promise<boolean | null>;
  openSession(
    request: OpenSessionRequest,
    signal: AbortSignal,
  ): Promise<CoachCallResult<{ readonly answer: string }>>;
  speak(
    cue: string,
    voice: "alloy" | null,
    signal: AbortSignal,
  ): Promise<CoachCallResult<{ readonly audioBase64: string; readonly transcript: string }>>;
}

export interface CoachTimers {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface CoachControllerDependencies {
  /** The audio helpers, or null when the web view lacks speech, an AudioContext or playback. */
  readonly audio: CoachAudio | null;
  /** Makes a transport, or null when the web view has no WebRTC. */
  readonly createTransport: (() => CoachTransport) | null;
  readonly calls: CoachCalls;
  readonly english: () => boolean;
  readonly readRideState: () => CoachRideRead | null;
  readonly noticeSeen: () => boolean;
  readonly acknowledgeNotice: () => Promise<boolean>;
  readonly welcomeEnabled: () => boolean;
  readonly timers: CoachTimers;
}

/** The one voice coach of the application. */
export interface CoachController {
  getState(): CoachState;
  subscribe(listener: () => void): () => void;
  setRideActive(active: boolean): void;
  setAppActive(active: boolean): void;
  stopCues(): void;
  notifyRideUpdated(): void;
  tap(): void;
  acceptNotice(): void;
  dismissNotice(): void;
  dismissError(): void;
  resetForAccountChange(): void;
  dispose(): void;
}

export type { CoachTurn };
