import { isPlainRecord } from "@corvanta/domain";
import { isWorkoutRequest } from "../ai/scope";
import { fieldOf, functionAnswer } from "../backend/answers";
import { platformTimers, withinCallDeadline, type Timers } from "../backend/deadline";
import type { BackendClient } from "../backend/types";
import { buildGeneratedWorkout, type GeneratedWorkout } from "./builder";
import { WORKOUT_NOTICE_VERSION } from "./notices";

/** A backend function's reply: its answer, or the HTTP status (0 without one), error code and "retry-after". */
export type FunctionReply =
  | { readonly ok: true; readonly data: unknown }
  | {
      readonly ok: false;
      readonly status: number;
      readonly code: string | null;
      readonly retryAfter: string | null;
    };

/** Calls one backend function; status 0 when time ran out, the signal aborted or nothing answered. Never rejects. */
export type CallFunction = (
  name: string,
  body: unknown,
  options: { readonly signal?: AbortSignal; readonly timeoutMs: number },
) => Promise<FunctionReply>;

const NO_ANSWER: FunctionReply = Object.freeze({
  ok: false,
  status: 0,
  code: null,
  retryAfter: null,
});

function retryAfterOf(error: unknown): string | null {
  const headers = fieldOf(fieldOf(error, "context"), "headers");
  const get = fieldOf(headers, "get");
  if (typeof get !== "function") return null;
  const value: unknown = (get as (name: string) => unknown).call(headers, "retry-after");
  return typeof value === "string" ? value : null;
}

/** Backend functions of a client under the call deadline: time-outs, aborts and failures without an answer give status 0. */
export function functionCaller(
  client: BackendClient,
  timers: Timers = platformTimers,
): CallFunction {
  return (name, body, { signal, timeoutMs }) =>
    withinCallDeadline(
      signal,
      timeoutMs,
      NO_ANSWER,
      async (inner): Promise<FunctionReply> => {
        const { data, error } = await client.functions.invoke(name, {
          body: body as Record<string, unknown>,
          signal: inner,
        });
        if (error === null || error === undefined) return { ok: true, data };
        const answer = await functionAnswer(error);
        return {
          ok: false,
          status: answer.status,
          code: answer.code,
          retryAfter: retryAfterOf(error),
        };
      },
      timers,
    );
}

/** Why an AI call gave no answer, as the design and coach texts tell it. */
export type CallFailure =
  | { readonly kind: "scope" }
  | { readonly kind: "budget" }
  | { readonly kind: "limit"; readonly retryAfterSeconds: number | null }
  | { readonly kind: "session" }
  | { readonly kind: "not_enabled" }
  | { readonly kind: "no_answer" }
  | { readonly kind: "unavailable" };

/** The design request's failure kinds. */
export type DesignFailure = CallFailure;

export const GENERATION_TIMEOUT_MS = 125_000;
export const ACCESS_TIMEOUT_MS = 10_000;

const failure = <K extends Exclude<CallFailure["kind"], "limit">>(kind: K) =>
  Object.freeze({ kind }) as CallFailure;

function retryAfterSeconds(header: string | null): number | null {
  if (header === null || header.trim() === "") return null;
  const seconds = Number(header);
  return Number.isFinite(seconds) && seconds > 0 ? seconds : null;
}

/** The failure an AI function's error reply stands for; the one mapping of statuses and codes. */
export function callFailureOf(reply: Extract<FunctionReply, { ok: false }>): CallFailure {
  const { status, code } = reply;
  if (status === 422 && code === "out_of_scope") return failure("scope");
  if (status === 429 && code === "budget_exhausted") return failure("budget");
  if (status === 429)
    return Object.freeze({ kind: "limit", retryAfterSeconds: retryAfterSeconds(reply.retryAfter) });
  if (status === 401) return failure("session");
  if (status === 403) return failure("not_enabled");
  if (status === 0 || status === 504) return failure("no_answer");
  return failure("unavailable");
}

/** Whole hours until a limit lifts: null when unknown, 0 under an hour, else rounded up. */
export function limitHours(seconds: number | null): number | null {
  if (seconds === null) return null;
  return seconds < 3_600 ? 0 : Math.ceil(seconds / 3_600);
}

/** What `generateWorkout` needs besides the request text. */
export interface GenerateOptions {
  readonly newId: () => string;
  readonly sha256: (text: string) => string;
  readonly signal?: AbortSignal;
  readonly timeoutMs?: number;
}

export type GenerateResult =
  | { readonly ok: true; readonly workout: GeneratedWorkout }
  | { readonly ok: false; readonly failure: DesignFailure };

/** Asks the backend to design a workout from the rider's words and builds it on the device. */
export async function generateWorkout(
  call: CallFunction,
  request: string,
  { newId, sha256, signal, timeoutMs = GENERATION_TIMEOUT_MS }: GenerateOptions,
): Promise<GenerateResult> {
  if (!isWorkoutRequest(request)) return { ok: false, failure: failure("scope") };
  const reply = await call(
    "generate-workout",
    { request, noticeVersion: WORKOUT_NOTICE_VERSION },
    { signal, timeoutMs },
  );
  if (!reply.ok) return { ok: false, failure: callFailureOf(reply) };
  if (!isPlainRecord(reply.data)) return { ok: false, failure: failure("unavailable") };
  let id: string;
  try {
    id = newId();
  } catch {
    return { ok: false, failure: failure("unavailable") };
  }
  const built = buildGeneratedWorkout(reply.data.workout, { id, sha256 });
  return built.ok
    ? { ok: true, workout: built.value }
    : { ok: false, failure: failure("unavailable") };
}

/** Whether the account may use the AI functions: null when that could not be learned. */
export async function checkGenerationAccess(
  call: CallFunction,
  { signal }: { readonly signal?: AbortSignal } = {},
): Promise<boolean | null> {
  const reply = await call("generate-workout/access", {}, { signal, timeoutMs: ACCESS_TIMEOUT_MS });
  if (!reply.ok || !isPlainRecord(reply.data)) return null;
  const enabled = reply.data.enabled;
  return typeof enabled === "boolean" ? enabled : null;
}
