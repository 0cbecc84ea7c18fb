/// <reference types="vite/client" />
// The coach's conversation on a page of its own, for the Chromium test: the application's controller,
// WebRTC transport, audio helpers and coach calls over the backend client, with the cockpit's coach
// button and band, during a ride that stands still in its first interval until the test moves it on.
import "@corvanta/mobile/page.css";
import { useSyncExternalStore } from "react";
import { createRoot } from "react-dom/client";
import { View } from "react-native-web";
import { authClientOptions, memoryStorage } from "@corvanta/mobile/auth";
import {
  buildCoachRideState,
  checkCoachAccess,
  CoachBand,
  CoachButton,
  createCoachController,
  openCoachSession,
  speakCoachCue,
  type CoachCalls,
  type CoachController,
  type CoachRideView,
  type CoachState,
} from "@corvanta/mobile/coach";
import { functionCaller } from "@corvanta/mobile/generated";
import { createClient } from "../backend";
import { createNativeWebRtcTransport, nativeAudio } from "../ports";

/** Where the page signs in. */
export interface CoachRigBackend {
  readonly url: string;
  readonly key: string;
  readonly email: string;
  readonly password: string;
}

/** What the test reaches on `window.coachRig`. */
export interface CoachRigPage {
  /** Signs in, then starts the ride and shows the coach's elements. */
  start(backend: CoachRigBackend): Promise<void>;
  /** The controller's phases in the order it passed them. */
  readonly phases: string[];
  state(): CoachState;
  /** Moves the ride into its next interval. */
  nextInterval(): void;
}

const INTERVALS = 3;
const INTERVAL_SECONDS = 120;
const FTP_WATTS = 250;

function rideView(interval: number): CoachRideView {
  const elapsed = (interval - 1) * INTERVAL_SECONDS + 65;
  return {
    state: "riding",
    terminal: false,
    trainer: "connected",
    elapsedSeconds: elapsed,
    remainingSeconds: INTERVALS * INTERVAL_SECONDS - elapsed,
    intensityPercent: 100,
    currentInterval: {
      index: interval,
      count: INTERVALS,
      targetWatts: 180,
      targetFtpPercent: 72,
      endsInSeconds: INTERVAL_SECONDS - 65,
      ramp: false,
    },
    nextInterval:
      interval < INTERVALS
        ? { targetWatts: 120, targetFtpPercent: 48, durationSeconds: INTERVAL_SECONDS }
        : null,
    power3s: 184,
    cadence: 91,
    heartRate: 142,
    targetStatus: { kind: "on-target", watts: 0 },
  };
}

function Coach({ controller }: { controller: CoachController }) {
  const state = useSyncExternalStore(controller.subscribe, controller.getState);
  return (
    <View style={{ padding: 24, gap: 16, alignItems: "flex-start" }}>
      <CoachButton state={state} onPress={() => controller.tap()} />
      <CoachBand
        state={state}
        onDismissError={() => controller.dismissError()}
        onOpenSettings={() => undefined}
      />
    </View>
  );
}

let interval = 1;
let controller: CoachController | null = null;
const phases: string[] = [];

const page: CoachRigPage = {
  phases,
  async start(backend) {
    const client = createClient(
      backend.url,
      backend.key,
      authClientOptions(memoryStorage(), "coach-rig"),
    );
    const { error } = await client.auth.signInWithPassword({
      email: backend.email,
      password: backend.password,
    });
    if (error) throw new Error(`sign-in failed: ${error.message}`);
    const call = functionCaller(client);
    const calls: CoachCalls = {
      checkAccess: (signal) => checkCoachAccess(call, { signal }),
      openSession: (request, signal) => openCoachSession(call, request, { signal, english: false }),
      speak: (cue, voice, signal) => speakCoachCue(call, cue, { signal, english: false, voice }),
    };
    const coach = createCoachController({
      audio: nativeAudio(),
      createTransport: createNativeWebRtcTransport(),
      calls,
      english: () => false,
      readRideState: () => ({
        text: buildCoachRideState(rideView(interval), FTP_WATTS),
        intervalKey: `${interval}/${INTERVALS}`,
        rideRunning: true,
        cueSnapshot: null,
      }),
      noticeSeen: () => true,
      acknowledgeNotice: async () => true,
      welcomeEnabled: () => false,
      timers: {
        setTimeout: (callback, ms) => window.setTimeout(callback, ms),
        clearTimeout: (handle) => window.clearTimeout(handle as number),
      },
    });
    controller = coach;
    phases.push(coach.getState().phase);
    coach.subscribe(() => {
      const phase = coach.getState().phase;
      if (phases.at(-1) !== phase) phases.push(phase);
    });
    coach.setAppActive(true);
    coach.setRideActive(true);
    createRoot(document.getElementById("root")!).render(<Coach controller={coach} />);
  },
  state: () => {
    if (controller === null) throw new Error("the coach has not started");
    return controller.getState();
  },
  nextInterval() {
    interval = Math.min(INTERVALS, interval + 1);
    controller?.notifyRideUpdated();
  },
};

(window as unknown as { coachRig: CoachRigPage }).coachRig = page;
