import { isPlainRecord } from "@corvanta/domain";
import { isRideState } from "../ai";
import { breaksCoachScope, hasUnrelatedQuestion } from "../ai/scope";
import { MAX_RIDE_STATE_CHARACTERS, sanitizeCoachText, type CoachTurn } from "./calls";
import {
  createWelcomeCache,
  deviceCue,
  INITIAL_CUE_CURSOR,
  MAX_COMMENTARY_CHARACTERS,
  newlySpokenTicks,
  selectProactiveCoachCue,
  welcomeKey,
  type CueCursor,
} from "./cues";
import {
  INITIAL_COACH_STATE,
  type CoachController,
  type CoachControllerDependencies,
  type CoachError,
  type CoachState,
  type CoachTransport,
} from "./types";

export const SILENCE_TIMEOUT_MS = 20_000;
export const STATE_UPDATE_INTERVAL_MS = 10_000;
export const CONNECT_READY_TIMEOUT_MS = 15_000;
export const SPEAKING_TAIL_MS = 1_500;
export const CLOSE_GRACE_MS = 500;
export const CONVERSATION_LIMIT_MS = 60_000;
export const WELCOME_FALLBACK_MS = 6_000;
export const WELCOME_ACCESS_WAIT_MS = 2_000;
const WELCOME_WINDOW_SECONDS = 5;
const SPEAKER_TAIL_CHARACTERS = 240;

type TimerName =
  "silence" | "stateUpdate" | "connectReady" | "speakingTail" | "closeGrace" | "limit";

/** A data-channel message: a JSON object with a text `type`, and `delta`/`text` when they are text. */
export interface CoachMessage {
  readonly type: string;
  readonly delta?: string;
  readonly text?: string;
}

/** The one parser of data-channel messages; null for anything else. */
export function parseCoachMessage(raw: unknown): CoachMessage | null {
  if (typeof raw !== "string") return null;
  let value: unknown;
  try {
    value = JSON.parse(raw);
  } catch {
    return null;
  }
  if (!isPlainRecord(value) || typeof value.type !== "string") return null;
  return {
    type: value.type,
    ...(typeof value.delta === "string" ? { delta: value.delta } : {}),
    ...(typeof value.text === "string" ? { text: value.text } : {}),
  };
}

const CLOSE_MESSAGE = JSON.stringify({ type: "session.close" });

/** The voice coach's state machine over its ports. */
export function createCoachController(deps: CoachControllerDependencies): CoachController {
  const { timers, audio } = deps;
  let state: CoachState = INITIAL_COACH_STATE;
  const listeners = new Set<() => void>();
  let disposed = false;
  let rideActive = false;
  let appActive = true;

  let session = 0;
  let transport: CoachTransport | null = null;
  let opening: AbortController | null = null;
  let audioSession = false;
  const armed = new Map<TimerName, unknown>();
  let lastIntervalKey: string | null = null;
  let history: CoachTurn[] = [];
  let turn: CoachTurn | null = null;
  const tails: Record<CoachTurn["speaker"], string> = { rider: "", coach: "" };

  let accountGeneration = 0;
  let access: AbortController | null = null;
  let accessWait: unknown = null;
  let accessWaited = false;

  let cursor: CueCursor = INITIAL_CUE_CURSOR;
  let cueGeneration = 0;
  let welcome: { readonly abort: AbortController; readonly fallback: unknown } | null = null;
  const cache = createWelcomeCache();

  function set(patch: Partial<CoachState>): void {
    state = Object.freeze({ ...state, ...patch });
    for (const listener of [...listeners]) listener();
  }

  function arm(name: TimerName, ms: number, run: () => void): void {
    disarm(name);
    armed.set(
      name,
      timers.setTimeout(() => {
        armed.delete(name);
        run();
      }, ms),
    );
  }

  function disarm(name: TimerName): void {
    if (armed.has(name)) timers.clearTimeout(armed.get(name));
    armed.delete(name);
  }

  const language = () => (deps.english() ? "en-US" : "es-MX");

  // ---- conversation

  function goIdle(error: CoachError | null, patch: Partial<CoachState> = {}): void {
    session += 1;
    for (const name of [...armed.keys()]) disarm(name);
    opening?.abort();
    opening = null;
    transport?.close();
    transport = null;
    if (audioSession) audio?.stopSession();
    audioSession = false;
    turn = null;
    if (state.phase !== "idle" || error !== state.error || Object.keys(patch).length > 0)
      set({ phase: "idle", error, ...patch });
  }

  function failWith(error: CoachError): void {
    goIdle(error, error.kind === "not_enabled" ? { access: "disabled" } : {});
  }

  function closeGracefully(): void {
    if (state.phase !== "listening" && state.phase !== "speaking") return;
    if (transport?.send(CLOSE_MESSAGE) !== true) {
      goIdle(null);
      return;
    }
    for (const name of [...armed.keys()]) disarm(name);
    set({ phase: "closing" });
    arm("closeGrace", CLOSE_GRACE_MS, () => goIdle(null));
  }

  function sendRideState(): void {
    const read = deps.readRideState();
    if (read === null || transport === null) return;
    lastIntervalKey = read.intervalKey;
    const text = sanitizeCoachText(read.text, MAX_RIDE_STATE_CHARACTERS);
    if (!isRideState(text)) return;
    transport.send(
      JSON.stringify({ type: "session.thinking.append", delegation_id: null, content: text }),
    );
  }

  function scheduleStateUpdates(): void {
    arm("stateUpdate", STATE_UPDATE_INTERVAL_MS, () => {
      sendRideState();
      scheduleStateUpdates();
    });
  }

  function armSilence(): void {
    arm("silence", SILENCE_TIMEOUT_MS, closeGracefully);
  }

  function endForScope(): void {
    history = [];
    turn = null;
    tails.rider = "";
    tails.coach = "";
    transport?.send(CLOSE_MESSAGE);
    goIdle({ kind: "scope" }, { lastCoachText: null });
  }

  function guardTranscript(speaker: CoachTurn["speaker"], delta: string): boolean {
    const current = turn?.speaker === speaker ? turn.text : "";
    const grown = current + delta;
    const previous = turn?.speaker === "rider" ? turn : history.at(-1);
    const afterUnrelated =
      speaker === "coach" && previous?.speaker === "rider" && hasUnrelatedQuestion(previous.text);
    if (
      delta.length > MAX_RIDE_STATE_CHARACTERS ||
      grown.length > MAX_RIDE_STATE_CHARACTERS ||
      afterUnrelated ||
      breaksCoachScope(grown) ||
      breaksCoachScope(tails[speaker].slice(-SPEAKER_TAIL_CHARACTERS) + delta)
    ) {
      endForScope();
      return false;
    }
    if (turn !== null && turn.speaker !== speaker) history.push(turn);
    turn = { speaker, text: grown };
    tails[speaker] = (tails[speaker] + delta).slice(-SPEAKER_TAIL_CHARACTERS);
    if (speaker === "coach") set({ lastCoachText: grown });
    return true;
  }

  function onMessage(mine: number, raw: unknown): void {
    if (mine !== session) return;
    const message = parseCoachMessage(raw);
    if (message === null) return;
    switch (message.type) {
      case "session.started":
        if (state.phase !== "connecting") return;
        disarm("connectReady");
        audio?.playReadyCue();
        set({ phase: "listening" });
        armSilence();
        lastIntervalKey = deps.readRideState()?.intervalKey ?? null;
        scheduleStateUpdates();
        return;
      case "session.input_transcript.delta":
      case "session.output_transcript.delta": {
        if (state.phase !== "listening" && state.phase !== "speaking") return;
        if (message.delta === undefined) return;
        const speaker = message.type === "session.output_transcript.delta" ? "coach" : "rider";
        armSilence();
        if (!guardTranscript(speaker, message.delta)) return;
        if (speaker === "coach") {
          if (state.phase !== "speaking") set({ phase: "speaking" });
          arm("speakingTail", SPEAKING_TAIL_MS, () => {
            if (state.phase === "speaking") set({ phase: "listening" });
          });
        }
        return;
      }
      case "session.closed":
        goIdle(null);
        return;
    }
  }

  function onDisconnected(mine: number): void {
    if (mine !== session || state.phase === "closing" || state.phase === "idle") return;
    goIdle({ kind: "connection_lost" });
  }

  async function open(): Promise<void> {
    const makeTransport = deps.createTransport;
    if (audio === null || makeTransport === null || !rideActive || !appActive) return;
    if (deps.readRideState() === null) return;
    stopCues();
    const mine = ++session;
    set({ phase: "connecting", error: null });
    const live = () => mine === session && rideActive && appActive;
    const microphone = await audio.requestMicrophone().catch(() => "denied" as const);
    if (mine !== session) return;
    if (!live()) return goIdle(null);
    if (microphone !== "granted") {
      return goIdle({ kind: microphone === "blocked" ? "mic_blocked" : "mic_denied" });
    }
    audio.startSession();
    audioSession = true;
    const peer = makeTransport();
    transport = peer;
    let offer: string;
    try {
      offer = await peer.createOffer({
        onMessage: (text) => onMessage(mine, text),
        onDisconnected: () => onDisconnected(mine),
      });
    } catch {
      if (mine === session) failWith({ kind: "unavailable" });
      return;
    }
    if (mine !== session) return;
    const read = deps.readRideState();
    if (!live() || read === null) return goIdle(null);
    const controller = new AbortController();
    opening = controller;
    const opened = await deps.calls
      .openSession({ offer, rideState: read.text, history: [...history] }, controller.signal)
      .catch(() => ({ ok: false, failure: { kind: "unavailable" } }) as const);
    if (mine !== session) return;
    opening = null;
    if (!live()) return goIdle(null);
    if (!opened.ok) return failWith(opened.failure);
    arm("limit", CONVERSATION_LIMIT_MS, closeGracefully);
    try {
      await peer.applyAnswer(opened.answer);
    } catch {
      if (mine === session) failWith({ kind: "unavailable" });
      return;
    }
    if (mine !== session) return;
    if (state.phase === "connecting") {
      arm("connectReady", CONNECT_READY_TIMEOUT_MS, () => failWith({ kind: "unavailable" }));
    }
  }

  // ---- access

  function checkAccess(): void {
    if (access !== null || disposed) return;
    const controller = new AbortController();
    access = controller;
    const generation = accountGeneration;
    void deps.calls
      .checkAccess(controller.signal)
      .catch(() => null)
      .then((enabled) => {
        if (access !== controller) return;
        access = null;
        if (generation !== accountGeneration) return;
        if (enabled !== null) set({ access: enabled ? "enabled" : "disabled" });
        endAccessWait();
        playCues();
      });
  }

  function endAccessWait(): void {
    if (accessWait !== null) timers.clearTimeout(accessWait);
    accessWait = null;
    accessWaited = true;
  }

  // ---- cues

  function stopCues(): void {
    cueGeneration += 1;
    if (welcome !== null) {
      welcome.abort.abort();
      timers.clearTimeout(welcome.fallback);
      welcome = null;
    }
    audio?.stopCueAudio();
  }

  function speakDevice(text: string): void {
    if (text !== "") audio?.speakLocal(text, language());
  }

  function playCues(): void {
    if (disposed || audio === null || !rideActive || !appActive) return;
    if (state.phase !== "idle" || state.noticeOpen) return;
    const read = deps.readRideState();
    const snapshot = read?.cueSnapshot ?? null;
    if (read === null || !read.rideRunning || snapshot === null) return stopCues();
    const { preferences } = snapshot;
    if (!preferences.cues && !preferences.comments) return audio.stopCueAudio();
    const welcomeDue =
      !cursor.introSpoken &&
      deps.welcomeEnabled() &&
      preferences.cues &&
      preferences.comments &&
      snapshot.view.elapsedSeconds <= WELCOME_WINDOW_SECONDS;
    if (welcomeDue && state.access === "unknown" && access !== null && !accessWaited) {
      if (accessWait === null) {
        accessWait = timers.setTimeout(() => {
          accessWait = null;
          accessWaited = true;
          playCues();
        }, WELCOME_ACCESS_WAIT_MS);
      }
      return;
    }
    const before = cursor;
    const selection = selectProactiveCoachCue(snapshot, cursor);
    cursor = selection.cursor;
    const text = deviceCue(snapshot, before, cursor, deps.english());
    if (
      welcomeDue &&
      newlySpokenTicks(before, cursor).length === 0 &&
      state.access === "enabled" &&
      selection.welcome !== null
    ) {
      playWelcome(selection.welcome, text, preferences.voice);
    } else {
      speakDevice(text);
    }
  }

  function stillWelcome(mine: number): boolean {
    return (
      mine === cueGeneration &&
      state.phase === "idle" &&
      deps.welcomeEnabled() &&
      deps.readRideState()?.rideRunning === true
    );
  }

  async function playMp3(mine: number, audioBase64: string, fallback: string): Promise<void> {
    const played = await audio!.playCueAudio(audioBase64).catch(() => false);
    if (!played && mine === cueGeneration) speakDevice(fallback);
  }

  function playWelcome(cue: string, fallback: string, voice: "alloy" | null): void {
    const text = sanitizeCoachText(cue, MAX_COMMENTARY_CHARACTERS);
    stopCues();
    const mine = cueGeneration;
    const key = welcomeKey(deps.english(), voice, text);
    const cached = cache.get(key);
    if (cached !== undefined) {
      set({ lastCoachText: cached.transcript });
      void playMp3(mine, cached.audioBase64, fallback);
      return;
    }
    const abort = new AbortController();
    const fallbackTimer = timers.setTimeout(() => {
      if (welcome?.abort !== abort) return;
      welcome = null;
      abort.abort();
      if (mine === cueGeneration) speakDevice(fallback);
    }, WELCOME_FALLBACK_MS);
    welcome = { abort, fallback: fallbackTimer };
    void deps.calls
      .speak(text, voice, abort.signal)
      .catch(() => ({ ok: false, failure: { kind: "unavailable" } }) as const)
      .then((answer) => {
        if (welcome?.abort !== abort) return;
        welcome = null;
        timers.clearTimeout(fallbackTimer);
        if (!stillWelcome(mine)) return;
        if (!answer.ok) {
          if (answer.failure.kind === "not_enabled") set({ access: "disabled" });
          speakDevice(fallback);
          return;
        }
        cache.set(key, { audioBase64: answer.audioBase64, transcript: answer.transcript });
        set({ lastCoachText: answer.transcript });
        void playMp3(mine, answer.audioBase64, fallback);
      });
  }

  // ---- interface

  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    setRideActive(active) {
      if (disposed || active === rideActive) return;
      rideActive = active;
      cursor = INITIAL_CUE_CURSOR;
      accessWaited = false;
      if (active) {
        if (state.access === "unknown") checkAccess();
        playCues();
      } else {
        stopCues();
        goIdle(null, { noticeOpen: false, noticeSaving: false, noticeFailed: false });
      }
    },
    setAppActive(active) {
      if (disposed || active === appActive) return;
      appActive = active;
      if (!active) {
        if (state.phase === "listening" || state.phase === "speaking")
          transport?.send(CLOSE_MESSAGE);
        if (state.phase !== "idle") goIdle(null);
        stopCues();
      } else {
        playCues();
      }
    },
    stopCues,
    notifyRideUpdated() {
      if (disposed || !rideActive) return;
      if (state.phase === "idle") return playCues();
      if (state.phase === "listening" || state.phase === "speaking") {
        const key = deps.readRideState()?.intervalKey ?? null;
        if (key !== lastIntervalKey) sendRideState();
      }
    },
    tap() {
      if (disposed) return;
      switch (state.phase) {
        case "idle":
          if (state.access !== "enabled" || state.noticeOpen) return;
          if (!deps.noticeSeen()) return set({ noticeOpen: true, noticeFailed: false });
          void open();
          return;
        case "connecting":
          return goIdle(null);
        case "listening":
        case "speaking":
          return closeGracefully();
        case "closing":
          return;
      }
    },
    acceptNotice() {
      if (!state.noticeOpen || state.noticeSaving) return;
      set({ noticeSaving: true, noticeFailed: false });
      void deps
        .acknowledgeNotice()
        .catch(() => false)
        .then((saved) => {
          if (!state.noticeSaving) return;
          if (!saved) return set({ noticeSaving: false, noticeFailed: true });
          set({ noticeOpen: false, noticeSaving: false, noticeFailed: false });
          void open();
        });
    },
    dismissNotice() {
      if (state.noticeOpen) set({ noticeOpen: false, noticeSaving: false, noticeFailed: false });
    },
    dismissError() {
      if (state.error !== null) set({ error: null });
    },
    resetForAccountChange() {
      accountGeneration += 1;
      access?.abort();
      access = null;
      stopCues();
      history = [];
      goIdle(null, {
        access: "unknown",
        noticeOpen: false,
        noticeSaving: false,
        noticeFailed: false,
      });
      if (rideActive) checkAccess();
    },
    dispose() {
      if (disposed) return;
      stopCues();
      access?.abort();
      access = null;
      if (accessWait !== null) timers.clearTimeout(accessWait);
      goIdle(null);
      disposed = true;
      listeners.clear();
    },
  };
}
