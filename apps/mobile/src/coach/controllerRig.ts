import { createVirtualTime } from "@corvanta/test-support";
import type { CoachCallResult } from "./calls";
import { createCoachController } from "./controller";
import type { CueSnapshot } from "./cues";
import { buildCoachRideState } from "./rideState";
import { cueSnapshot, rideView } from "./testing";
import type {
  CoachAudio,
  CoachControllerDependencies,
  CoachRideRead,
  CoachTransport,
  MicrophoneAnswer,
} from "./types";

export const OFFER = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\n";
export const ANSWER = "v=0\r\no=- 2 2 IN IP4 127.0.0.1\r\n";

function deferred<T>() {
  let resolve: (value: T) => void = () => undefined;
  let reject: (error: unknown) => void = () => undefined;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** A transport whose every step waits for the test; it tracks a microphone it obtains and stops. */
export class ScriptedTransport implements CoachTransport {
  readonly sent: string[] = [];
  readonly offer = deferred<string>();
  readonly answer = deferred<void>();
  micLive = false;
  closed = false;
  sendWorks = true;
  handlers: Parameters<CoachTransport["createOffer"]>[0] | null = null;

  createOffer(handlers: Parameters<CoachTransport["createOffer"]>[0]): Promise<string> {
    this.micLive = true;
    this.handlers = handlers;
    return this.offer.promise.then((sdp) => {
      if (this.closed) throw new Error("Session ended");
      return sdp;
    });
  }
  applyAnswer(): Promise<void> {
    return this.answer.promise;
  }
  send(text: string): boolean {
    if (this.closed || !this.sendWorks) return false;
    this.sent.push(text);
    return true;
  }
  close(): void {
    this.closed = true;
    this.micLive = false;
  }
  message(value: unknown): void {
    this.handlers?.onMessage(typeof value === "string" ? value : JSON.stringify(value));
  }
  types(): string[] {
    return this.sent.map((text) => (JSON.parse(text) as { type: string }).type);
  }
}

/** A controller on virtual time, scripted calls, audio and transports. */
export function coachRig(
  options: { noticeSeen?: boolean; welcome?: boolean; access?: boolean | null } = {},
) {
  const time = createVirtualTime();
  const log: string[] = [];
  const transports: ScriptedTransport[] = [];
  let microphone: MicrophoneAnswer = "granted";
  let ride: CoachRideRead | null = null;
  let noticeSeen = options.noticeSeen ?? true;
  let welcome = options.welcome ?? false;
  const opens: {
    request: unknown;
    signal: AbortSignal;
    answer: ReturnType<typeof deferred<CoachCallResult<{ answer: string }>>>;
  }[] = [];
  const speaks: {
    cue: string;
    signal: AbortSignal;
    answer: ReturnType<
      typeof deferred<CoachCallResult<{ audioBase64: string; transcript: string }>>
    >;
  }[] = [];
  const accessAnswers: ReturnType<typeof deferred<boolean | null>>[] = [];
  let playWorks = true;

  const audio: CoachAudio = {
    speakLocal: (text, language) => void log.push(`speak ${language} ${text}`),
    startSession: () => void log.push("audio session"),
    stopSession: () => void log.push("audio session ended"),
    playReadyCue: () => void log.push("ready tone"),
    playCueAudio: (base64) => (log.push(`play ${base64}`), Promise.resolve(playWorks)),
    stopCueAudio: () => void log.push("stop cue"),
    requestMicrophone: () => Promise.resolve(microphone),
    openMicrophoneSettings: () => void log.push("settings"),
    showingMicrophonePrompt: () => false,
  };
  const deps: CoachControllerDependencies = {
    audio,
    createTransport: () => {
      const transport = new ScriptedTransport();
      transports.push(transport);
      return transport;
    },
    calls: {
      checkAccess: () => {
        accessAnswers.push(deferred());
        return accessAnswers.at(-1)!.promise;
      },
      openSession: (request, signal) => {
        opens.push({ request, signal, answer: deferred() });
        return opens.at(-1)!.answer.promise;
      },
      speak: (cue, _voice, signal) => {
        speaks.push({ cue, signal, answer: deferred() });
        return speaks.at(-1)!.answer.promise;
      },
    },
    english: () => false,
    readRideState: () => ride,
    noticeSeen: () => noticeSeen,
    acknowledgeNotice: () => {
      noticeSeen = true;
      return Promise.resolve(true);
    },
    welcomeEnabled: () => welcome,
    timers: time.timers,
  };
  const controller = createCoachController(deps);

  const rideAt = (
    snapshot: CueSnapshot | null = cueSnapshot(),
    intervalKey: string | null = "1/3",
  ) => {
    const view = snapshot?.view ?? rideView();
    ride = {
      text: buildCoachRideState(view, 250),
      intervalKey,
      rideRunning: ["riding", "erg-off", "countdown"].includes(view.state),
      cueSnapshot: snapshot,
    };
  };

  return {
    time,
    log,
    transports,
    opens,
    speaks,
    accessAnswers,
    controller,
    rideAt,
    endRide: () => (ride = null),
    setMicrophone: (answer: MicrophoneAnswer) => (microphone = answer),
    setWelcome: (on: boolean) => (welcome = on),
    setNoticeSeen: (seen: boolean) => (noticeSeen = seen),
    failPlayback: () => (playWorks = false),
    state: () => controller.getState(),
    transport: () => transports.at(-1)!,
    /** Starts a ride and answers the access check. */
    async startRide(
      enabled: boolean | null = options.access ?? true,
      snapshot?: CueSnapshot | null,
    ) {
      rideAt(snapshot === undefined ? cueSnapshot({ elapsedSeconds: 30 }) : snapshot);
      controller.setRideActive(true);
      accessAnswers.at(-1)?.resolve(enabled);
      await time.settle();
    },
    /** Taps and walks a conversation to "listening". */
    async listen() {
      controller.tap();
      await time.settle();
      transports.at(-1)!.offer.resolve(OFFER);
      await time.settle();
      opens.at(-1)!.answer.resolve({ ok: true, answer: ANSWER });
      await time.settle();
      transports.at(-1)!.answer.resolve();
      await time.settle();
      transports.at(-1)!.message({ type: "session.started" });
      await time.settle();
    },
  };
}
