import type { CoachAudio, MicrophoneAnswer } from "@corvanta/mobile/coach";
import { base64ToBytes } from "@corvanta/domain";
import { defaultInvoke, type Invoke } from "./invoke";

/** A speech-synthesis voice as the page lists it. */
export interface VoiceLike {
  readonly lang: string;
  readonly localService: boolean;
}

const baseOf = (lang: string) => lang.toLowerCase().replace("_", "-").split("-")[0]!;
const sameLang = (a: string, b: string) => a.toLowerCase().replace("_", "-") === b.toLowerCase();

/**
 * The voice for a language: a local voice of that language, else of its base language, else none. A
 * voice counts as local when it says so, or when no voice claims to be.
 */
export function chooseVoice<V extends VoiceLike>(voices: readonly V[], language: string): V | null {
  const anyLocal = voices.some((voice) => voice.localService);
  const local = voices.filter((voice) => voice.localService || !anyLocal);
  return (
    local.find((voice) => sameLang(voice.lang, language)) ??
    local.find((voice) => baseOf(voice.lang) === baseOf(language)) ??
    null
  );
}

interface AudioElementLike {
  src: string;
  onended: ((event: Event) => void) | null;
  onerror: ((event: Event | string) => void) | null;
  play(): Promise<void>;
  pause(): void;
}

/** What the audio helpers use of the page; the page's own by default. */
export interface AudioEnvironment {
  readonly speech: SpeechSynthesis | undefined;
  readonly Utterance: (new (text: string) => SpeechSynthesisUtterance) | undefined;
  readonly AudioContext: (new () => AudioContext) | undefined;
  readonly createAudio: (() => AudioElementLike) | undefined;
  readonly mediaDevices: Pick<MediaDevices, "getUserMedia"> | undefined;
  readonly createObjectURL: (blob: Blob) => string;
  readonly revokeObjectURL: (url: string) => void;
  readonly visible: () => boolean;
  readonly invoke: Invoke;
}

function pageEnvironment(): AudioEnvironment {
  const g = globalThis as typeof globalThis & { webkitAudioContext?: new () => AudioContext };
  return {
    speech: g.speechSynthesis,
    Utterance: g.SpeechSynthesisUtterance,
    AudioContext: g.AudioContext ?? g.webkitAudioContext,
    createAudio: typeof g.Audio === "function" ? () => new g.Audio() : undefined,
    mediaDevices: g.navigator?.mediaDevices,
    createObjectURL: (blob) => URL.createObjectURL(blob),
    revokeObjectURL: (url) => URL.revokeObjectURL(url),
    visible: () => g.document?.visibilityState === "visible",
    invoke: defaultInvoke,
  };
}

const READY_HZ = 800;
const READY_SECONDS = 0.1;
const READY_GAIN = 0.035;
const READY_FLOOR = 0.001;
const READY_FALL_SECONDS = 0.09;

/** The coach's audio helpers over the page, or null without speech, an AudioContext or playback. */
export function nativeAudio(environment: AudioEnvironment = pageEnvironment()): CoachAudio | null {
  const { speech, Utterance, AudioContext: Context, createAudio } = environment;
  if (
    speech === undefined ||
    Utterance === undefined ||
    Context === undefined ||
    createAudio === undefined
  )
    return null;
  let context: AudioContext | null = null;
  let playing: { readonly element: AudioElementLike; readonly url: string } | null = null;
  let prompting = false;

  const audioContext = () => (context ??= new Context());
  const stopPlaying = () => {
    if (playing === null) return;
    playing.element.onended = null;
    playing.element.onerror = null;
    playing.element.pause();
    environment.revokeObjectURL(playing.url);
    playing = null;
  };

  return {
    speakLocal(text, language) {
      const voice = chooseVoice(speech.getVoices(), language);
      if (voice === null || text === "") return;
      const utterance = new Utterance(text);
      utterance.lang = voice.lang;
      utterance.voice = voice;
      speech.speak(utterance);
    },
    startSession() {
      speech.cancel();
      void audioContext()
        .resume()
        .catch(() => undefined);
    },
    stopSession() {
      stopPlaying();
    },
    playReadyCue() {
      const ctx = audioContext();
      void ctx.resume().catch(() => undefined);
      const oscillator = ctx.createOscillator();
      const gain = ctx.createGain();
      oscillator.frequency.value = READY_HZ;
      gain.gain.setValueAtTime(READY_GAIN, ctx.currentTime);
      gain.gain.exponentialRampToValueAtTime(READY_FLOOR, ctx.currentTime + READY_FALL_SECONDS);
      oscillator.connect(gain).connect(ctx.destination);
      oscillator.start();
      oscillator.stop(ctx.currentTime + READY_SECONDS);
    },
    async playCueAudio(base64) {
      stopPlaying();
      let url: string;
      try {
        const bytes = base64ToBytes(base64);
        url = environment.createObjectURL(
          new Blob([bytes as Uint8Array<ArrayBuffer>], { type: "audio/mpeg" }),
        );
      } catch {
        return false;
      }
      const element = createAudio();
      const mine = { element, url };
      playing = mine;
      const finish = () => {
        if (playing === mine) stopPlaying();
      };
      element.onended = finish;
      element.onerror = finish;
      element.src = url;
      try {
        await element.play();
        return true;
      } catch {
        finish();
        return false;
      }
    },
    stopCueAudio() {
      speech.cancel();
      stopPlaying();
    },
    async requestMicrophone(): Promise<MicrophoneAnswer> {
      const devices = environment.mediaDevices;
      if (devices === undefined) return "denied";
      prompting = true;
      try {
        const stream = await devices.getUserMedia({ audio: true });
        for (const track of stream.getTracks()) track.stop();
        return environment.visible() ? "granted" : "denied";
      } catch (error) {
        const { name, message } = (error ?? {}) as { name?: unknown; message?: unknown };
        return name === "NotAllowedError" && typeof message === "string" && /system/i.test(message)
          ? "blocked"
          : "denied";
      } finally {
        prompting = false;
      }
    },
    openMicrophoneSettings() {
      void environment.invoke("privacy_settings", { device: "microphone" }).catch(() => undefined);
    },
    showingMicrophonePrompt: () => prompting,
  };
}
