// Start-up of the application's voice coach: the controller over the cockpit, the rider store and the
// bound session, kept in step with them by the follower.
import { boundAuthSession, subscribeAuth } from "../auth";
import { getCockpitStore, selectCockpit, type CockpitStore } from "../cockpit";
import type { Partition } from "../rider/partition";
import { getRiderStoreState, subscribeRiderStore } from "../rider/store";
import type { AppStatePort } from "../session/appState";
import { getInterfaceLocale } from "../strings/locale";
import { coachRideSettings, installVoiceCoach, voiceCoachDocument, voiceCoachPorts } from "./current";
import { followVoiceCoach } from "./follower";
import { isCoachRideActive, readRideState, type CoachRideSource } from "./rideRead";
import { createSessionCoachCalls } from "./sessionCalls";
import type { CoachTimers } from "./types";

/** What the coach's start-up needs beyond the host ports and the process stores. */
export interface VoiceCoachStartPorts {
  readonly appState: AppStatePort;
}

const systemTimers: CoachTimers = {
  setTimeout: (callback, ms) => globalThis.setTimeout(callback, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/** The ride as the cockpit store holds it, read for the coach. */
export function cockpitRideSource(store: CockpitStore): CoachRideSource {
  const engine = () => store.getSnapshot().engine;
  return {
    enginePhase: () => engine()?.phase ?? null,
    view: () =>
      selectCockpit({
        screen: "ready",
        content: null,
        ftpWatts: null,
        snapshot: store.getSnapshot(),
        cue: () => "",
      }),
    content: () => engine()?.content ?? null,
    ftpWatts: () => engine()?.ftpWatts ?? null,
  };
}

const readyPartition = (): Partition | null => {
  const state = getRiderStoreState();
  return state.kind === "ready" ? state.partition : null;
};

/** Installs the application's coach with the host's ports and keeps it following; stops when called back. */
export function startVoiceCoach(ports: VoiceCoachStartPorts): () => void {
  const host = voiceCoachPorts();
  const cockpit = getCockpitStore();
  const ride = cockpitRideSource(cockpit);
  const english = () => getInterfaceLocale() === "en";
  const controller = installVoiceCoach({
    audio: host.audio,
    createTransport: host.createTransport,
    calls: createSessionCoachCalls({ session: boundAuthSession, partition: readyPartition, english }),
    english,
    readRideState: () => readRideState(ride, coachRideSettings()),
    noticeSeen: () => voiceCoachDocument.isVoiceCoachNoticeSeen(),
    acknowledgeNotice: () => voiceCoachDocument.acknowledgeVoiceCoachNotice(),
    welcomeEnabled: () => voiceCoachDocument.welcomeEnabled(),
    timers: systemTimers,
  });
  const stop = followVoiceCoach({
    controller,
    rideActive: {
      get: () => isCoachRideActive(ride),
      subscribe: (listener) => cockpit.subscribe(listener),
    },
    partition: { get: readyPartition, subscribe: subscribeRiderStore },
    accountId: { get: () => boundAuthSession()?.accountId ?? null, subscribe: subscribeAuth },
    appActive: {
      get: () => ports.appState.current() === "active",
      subscribe: (listener) => ports.appState.subscribe(() => listener()),
    },
    showingMicrophonePrompt: () => host.audio?.showingMicrophonePrompt() ?? false,
    openDocument: (partition) => void voiceCoachDocument.openVoiceCoachNotice(partition),
  });
  return () => {
    stop();
    controller.dispose();
  };
}
