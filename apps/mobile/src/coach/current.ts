// The one voice coach of the application, installed at start-up with the host's ports.
import { useSyncExternalStore } from "react";
import { createCoachController } from "./controller";
import type { CuePreferences } from "./cues";
import { createVoiceCoachDocumentStore } from "./document";
import {
  INITIAL_COACH_STATE,
  type CoachController,
  type CoachControllerDependencies,
  type CoachState,
} from "./types";

let controller: CoachController | null = null;
let preferences: CuePreferences | undefined;
let summary: { readonly name: string } | null = null;
let openSettings: () => void = () => undefined;
let hostPorts: CoachHostPorts = { audio: null, createTransport: null };
const waiting = new Set<() => void>();

/** The partition's voice-coach document, for the coach and its settings. */
export const voiceCoachDocument = createVoiceCoachDocumentStore();

/** The audio helpers and transport maker of the host; null members where the web view lacks them. */
export interface CoachHostPorts {
  readonly audio: CoachControllerDependencies["audio"];
  readonly createTransport: CoachControllerDependencies["createTransport"];
}

/** Hands the host's audio helpers and transport maker to the coach at start-up. */
export function connectVoiceCoachPorts(ports: CoachHostPorts): void {
  hostPorts = ports;
}

/** The host's ports the coach is installed with. */
export function voiceCoachPorts(): CoachHostPorts {
  return hostPorts;
}

/** Installs the application's coach; a previous one is disposed. */
export function installVoiceCoach(
  deps: CoachControllerDependencies,
  options: { readonly openMicrophoneSettings?: () => void } = {},
): CoachController {
  controller?.dispose();
  controller = createCoachController(deps);
  openSettings = options.openMicrophoneSettings ?? (() => deps.audio?.openMicrophoneSettings());
  for (const listener of [...waiting]) controller.subscribe(listener);
  for (const listener of [...waiting]) listener();
  return controller;
}

/** The application's coach, or null before start-up installed it. */
export function getVoiceCoachController(): CoachController | null {
  return controller;
}

/** The cue preferences and workout summary the coach reads for the running ride. */
export function coachRideSettings() {
  return { preferences, summary };
}

function subscribe(listener: () => void): () => void {
  waiting.add(listener);
  const stop = controller?.subscribe(listener);
  return () => {
    waiting.delete(listener);
    stop?.();
  };
}

const getState = (): CoachState => controller?.getState() ?? INITIAL_COACH_STATE;

/** The coach's state, for React. */
export function useVoiceCoach(): CoachState {
  return useSyncExternalStore(subscribe, getState);
}

/** The application's coach as the ride cockpit uses it. */
export interface CockpitCoach {
  subscribe(listener: () => void): () => void;
  getState(): CoachState;
  /** Whether the web view can carry a conversation (WebRTC); read at render. */
  conversationSupported(): boolean;
  tap(): void;
  acceptNotice(): void;
  dismissNotice(): void;
  dismissError(): void;
  openSettings(): void;
  setCuePreferences(next: CuePreferences | undefined): void;
  setWorkoutSummary(next: { readonly name: string } | null): void;
}

/** What the cockpit and settings ask of the coach. */
export const voiceCoachActions = Object.freeze({
  tap: () => controller?.tap(),
  acceptNotice: () => controller?.acceptNotice(),
  dismissNotice: () => controller?.dismissNotice(),
  dismissError: () => controller?.dismissError(),
  /** Sets the cue preferences; undefined also stops the cues. */
  setCuePreferences(next: CuePreferences | undefined) {
    preferences = next;
    if (next === undefined) controller?.stopCues();
  },
  setWorkoutSummary(next: { readonly name: string } | null) {
    summary = next;
  },
  openSettings: () => openSettings(),
});

/** The installed coach, its actions and the host's transport support, for the ride cockpit. */
export const cockpitCoach: CockpitCoach = Object.freeze({
  subscribe,
  getState,
  conversationSupported: () => hostPorts.createTransport !== null,
  ...voiceCoachActions,
});
