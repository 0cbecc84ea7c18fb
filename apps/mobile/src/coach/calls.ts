import { isPlainRecord } from "@corvanta/domain";
import { canonicalWelcome, hasTrainingContext, isRideState } from "../ai";
import { breaksCoachScope, rideTopic } from "../ai/scope";
import { callFailureOf, type CallFailure, type CallFunction } from "../generated/calls";

export const COACH_ACCESS_TIMEOUT_MS = 10_000;
export const COACH_SESSION_TIMEOUT_MS = 25_000;
export const COACH_SPEAK_TIMEOUT_MS = 18_000;
export const USAGE_TIMEOUT_MS = 10_000;
export const MAX_RIDE_STATE_CHARACTERS = 1_200;
export const MAX_SDP_CHARACTERS = 16_384;
export const MAX_TRANSCRIPT_CHARACTERS = 600;
export const MAX_WELCOME_AUDIO_CHARACTERS = 480_000;
export const VOICE_COACH_NOTICE_VERSION = "voice-coach-v1";
export const WELCOME_VERSION = "voice-welcome-v1";

/** One line of a conversation. */
export interface CoachTurn {
  readonly speaker: "rider" | "coach";
  readonly text: string;
}

/** A coach call's answer or why there was none. */
export type CoachCallResult<T> =
  ({ readonly ok: true } & T) | { readonly ok: false; readonly failure: CallFailure };

const CONTROL = /[\u0000-\u0009\u000b-\u001f\u007f-\u009f]/g;
const SDP_CONTROL = /[\u0000-\u0009\u000b\u000c\u000e-\u001f\u007f]/;
const LONE_SURROGATE = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;
const BASE64 = /^[A-Za-z0-9+/]+={0,2}$/;
const unavailable = { ok: false, failure: { kind: "unavailable" } } as const;

/** Control characters but line feeds as blanks, trimmed, cut to max characters. */
export function sanitizeCoachText(text: string, max: number): string {
  return text.replace(CONTROL, " ").trim().slice(0, max);
}

/** Whether a text is a session description the coach exchange accepts. */
export function isValidSdp(text: unknown): text is string {
  return (
    typeof text === "string" &&
    text.length >= 1 &&
    text.length <= MAX_SDP_CHARACTERS &&
    /^v=0\r?\n/.test(text) &&
    !SDP_CONTROL.test(text) &&
    !LONE_SURROGATE.test(text)
  );
}

/** At most one rider entry holding the newest rider topic; a newer scope break empties it. */
export function sanitizeCoachHistory(turns: readonly CoachTurn[]): readonly CoachTurn[] {
  for (let i = turns.length - 1; i >= 0; i--) {
    const turn = turns[i]!;
    if (turn.speaker !== "rider") continue;
    if (breaksCoachScope(turn.text)) return [];
    const topic = rideTopic(turn.text);
    if (topic !== null) return [{ speaker: "rider", text: topic }];
  }
  return [];
}

const localeMember = (english: boolean) => (english ? { locale: "en" } : {});

/** Whether the account may use the voice coach; null when that could not be learned. */
export async function checkCoachAccess(
  call: CallFunction,
  { signal }: { readonly signal?: AbortSignal } = {},
): Promise<boolean | null> {
  const reply = await call(
    "coach-session/access",
    {},
    { signal, timeoutMs: COACH_ACCESS_TIMEOUT_MS },
  );
  if (!reply.ok || !isPlainRecord(reply.data)) return null;
  return typeof reply.data.enabled === "boolean" ? reply.data.enabled : null;
}

export interface OpenSessionRequest {
  readonly offer: string;
  readonly rideState: string;
  readonly history: readonly CoachTurn[];
}

export interface CoachCallOptions {
  readonly signal?: AbortSignal;
  readonly timeoutMs?: number;
  readonly english: boolean;
}

/** Opens a coach conversation: the offer and ride state out, the answer SDP back. */
export async function openCoachSession(
  call: CallFunction,
  { offer, rideState, history }: OpenSessionRequest,
  { signal, timeoutMs = COACH_SESSION_TIMEOUT_MS, english }: CoachCallOptions,
): Promise<CoachCallResult<{ readonly answer: string }>> {
  const state = sanitizeCoachText(rideState, MAX_RIDE_STATE_CHARACTERS);
  if (!isValidSdp(offer) || !isRideState(state)) return unavailable;
  const reply = await call(
    "coach-session",
    {
      offer,
      rideState: state,
      history: sanitizeCoachHistory(history),
      noticeVersion: VOICE_COACH_NOTICE_VERSION,
      ...localeMember(english),
    },
    { signal, timeoutMs },
  );
  if (!reply.ok) return { ok: false, failure: callFailureOf(reply) };
  const answer = isPlainRecord(reply.data) ? reply.data.answer : undefined;
  return isValidSdp(answer) ? { ok: true, answer } : unavailable;
}

export interface SpeakOptions extends CoachCallOptions {
  readonly voice: "alloy" | null;
}

/** The spoken welcome for a cue: MP3 as base64 and its transcript. */
export async function speakCoachCue(
  call: CallFunction,
  cue: string,
  { signal, timeoutMs = COACH_SPEAK_TIMEOUT_MS, english, voice }: SpeakOptions,
): Promise<CoachCallResult<{ readonly audioBase64: string; readonly transcript: string }>> {
  const text = canonicalWelcome(cue);
  if (text === null) return unavailable;
  const reply = await call(
    "coach-session/speak",
    {
      text,
      noticeVersion: WELCOME_VERSION,
      ...localeMember(english),
      ...(voice !== null ? { voice } : {}),
    },
    { signal, timeoutMs },
  );
  if (!reply.ok) return { ok: false, failure: callFailureOf(reply) };
  if (!isPlainRecord(reply.data)) return unavailable;
  const { audioBase64, transcript } = reply.data;
  const audioOk =
    typeof audioBase64 === "string" &&
    audioBase64.length <= MAX_WELCOME_AUDIO_CHARACTERS &&
    BASE64.test(audioBase64);
  const transcriptOk =
    typeof transcript === "string" &&
    transcript.length <= MAX_TRANSCRIPT_CHARACTERS &&
    hasTrainingContext(transcript);
  return audioOk && transcriptOk
    ? { ok: true, audioBase64, transcript: transcript.trim() }
    : unavailable;
}

export const CONSUMPTION_OPERATIONS = Object.freeze([
  "generate_workout",
  "analyze_ride",
  "coach_session_open",
  "coach_session_speak",
] as const);
export type ConsumptionOperation = (typeof CONSUMPTION_OPERATIONS)[number];

const FEATURE_NUMBERS = [
  "limit",
  "used",
  "micros",
  "reserveMicros",
  "failed",
  "pending",
  "estimated",
] as const;

export interface FeatureUsage {
  readonly enabled: boolean;
  readonly limit: number;
  readonly used: number;
  readonly micros: number;
  readonly reserveMicros: number;
  readonly failed: number;
  readonly pending: number;
  readonly estimated: number;
}

/** The account's AI usage for the month. */
export interface ConsumptionRecord {
  readonly resets: string;
  readonly budgetMicros: number;
  readonly spentMicros: number;
  readonly features: Readonly<Record<ConsumptionOperation, FeatureUsage>>;
}

const count = (value: unknown): value is number =>
  Number.isSafeInteger(value) && (value as number) >= 0;
const RESETS = /^\d{4}-(0[1-9]|1[0-2])-01$/;

function featureOf(value: unknown): FeatureUsage | null {
  if (!isPlainRecord(value) || typeof value.enabled !== "boolean") return null;
  if (!FEATURE_NUMBERS.every((key) => count(value[key]))) return null;
  const f = value as unknown as FeatureUsage;
  if (f.estimated > f.used || f.failed + f.pending > f.used) return null;
  const { enabled, limit, used, micros, reserveMicros, failed, pending, estimated } = f;
  return { enabled, limit, used, micros, reserveMicros, failed, pending, estimated };
}

/** The usage record of an answer, or null when anything in it is out of shape or does not add up. */
export function parseConsumption(value: unknown): ConsumptionRecord | null {
  if (!isPlainRecord(value) || !isPlainRecord(value.features)) return null;
  const { resets, budgetMicros, spentMicros } = value;
  if (
    typeof resets !== "string" ||
    !RESETS.test(resets) ||
    !count(budgetMicros) ||
    !count(spentMicros)
  )
    return null;
  const features: Partial<Record<ConsumptionOperation, FeatureUsage>> = {};
  let micros = 0;
  for (const operation of CONSUMPTION_OPERATIONS) {
    const feature = featureOf(value.features[operation]);
    if (feature === null) return null;
    features[operation] = feature;
    micros += feature.micros;
  }
  if (micros !== spentMicros) return null;
  return { resets, budgetMicros, spentMicros, features: features as ConsumptionRecord["features"] };
}

/** Whether a feature can be used now. */
export function availability(
  record: ConsumptionRecord,
  operation: ConsumptionOperation,
): "restricted" | "exhausted" | "budget" | "available" {
  const feature = record.features[operation];
  if (!feature.enabled) return "restricted";
  if (feature.used >= feature.limit) return "exhausted";
  if (feature.reserveMicros > record.budgetMicros - record.spentMicros) return "budget";
  return "available";
}

/** The account's usage record; null on any error. */
export async function loadConsumption(
  call: CallFunction,
  { signal }: { readonly signal?: AbortSignal } = {},
): Promise<ConsumptionRecord | null> {
  const reply = await call("generate-workout/usage", {}, { signal, timeoutMs: USAGE_TIMEOUT_MS });
  return reply.ok ? parseConsumption(reply.data) : null;
}
