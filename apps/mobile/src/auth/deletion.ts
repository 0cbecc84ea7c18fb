import { isAuthApiError } from "@supabase/supabase-js";
import { fieldOf, functionAnswer } from "../backend/answers";
import { platformTimers, settleWithin, TIMED_OUT, type Timers } from "../backend/deadline";
import type { BackendClient } from "../backend/types";
import { reauthErrorOf, requestErrorOf } from "./errors";
import { exchangeApple, exchangeGoogle, type AuthAnswer, type SignInRunner } from "./steps";
import type { DeletionMethod, DeletionReason, DeletionResult, RiderAccount, SignInProvider } from "./types";

/** What account deletion runs with. */
export interface DeletionContext {
  readonly session: BackendClient;
  readonly client: BackendClient;
  readonly signIn: SignInRunner;
  readonly account: RiderAccount;
  readonly google: SignInProvider | null;
  readonly apple: SignInProvider | null;
  readonly signal: AbortSignal;
  readonly requestTimeoutMs: number;
  readonly deleteTimeoutMs: number;
  readonly retryWaitMs: number;
  readonly timers?: Timers;
}

const MAX_DELETE_CALLS = 3;
const FRESH_ACCOUNT_MS = 10_000;

type Who = { readonly kind: "gone" | "offline" | "unknown" } | { readonly kind: "user"; readonly user: unknown };

const failed = (reason: DeletionReason): DeletionResult => ({ kind: "failed", reason });
const retryable = (reason: ReturnType<typeof requestErrorOf>): DeletionReason => (reason === "unavailable" ? "retry" : reason);

async function whoIs(client: BackendClient, ms: number, timers: Timers): Promise<Who> {
  const answer = await settleWithin(
    client.auth.getUser().catch((error: unknown) => ({ data: { user: null }, error })),
    ms,
    timers,
  );
  if (answer === TIMED_OUT) return { kind: "offline" };
  if (answer.error) {
    if (isAuthApiError(answer.error) && answer.error.code === "user_not_found") return { kind: "gone" };
    return { kind: requestErrorOf(answer.error) === "offline" ? "offline" : "unknown" };
  }
  return answer.data.user ? { kind: "user", user: answer.data.user } : { kind: "unknown" };
}

const isAccount = (user: unknown, account: RiderAccount): boolean => {
  const id = fieldOf(user, "id");
  return typeof id === "string" && id.toLowerCase() === account.id;
};

const identityId = (user: unknown, provider: string): string | null => {
  const identities = fieldOf(user, "identities");
  if (!Array.isArray(identities)) return null;
  const found = identities.find((identity) => fieldOf(identity, "provider") === provider);
  const id = fieldOf(found, "id");
  return typeof id === "string" && id !== "" ? id : null;
};

function issuedAtMs(session: unknown): number | null {
  const token = fieldOf(session, "access_token");
  const part = typeof token === "string" ? token.split(".")[1] : undefined;
  if (part === undefined) return null;
  try {
    const iat = fieldOf(JSON.parse(atob(part.replace(/-/gu, "+").replace(/_/gu, "/"))), "iat");
    return typeof iat === "number" ? iat * 1000 : null;
  } catch {
    return null;
  }
}

// A provider sign-in that made a brand-new account: one identity of this provider, issued within 10 s of creation.
function freshAccount(user: unknown, session: unknown, provider: string): boolean {
  const identities = fieldOf(user, "identities");
  const created = Date.parse(String(fieldOf(user, "created_at")));
  const issued = issuedAtMs(session);
  return (
    Array.isArray(identities) &&
    identities.length === 1 &&
    fieldOf(fieldOf(user, "app_metadata"), "provider") === provider &&
    issued !== null &&
    Number.isFinite(created) &&
    Math.abs(issued - created) <= FRESH_ACCOUNT_MS
  );
}

/** Re-authenticates by the method and deletes the account, retrying while the backend reports it busy. */
export async function deleteAccountWith(context: DeletionContext, method: DeletionMethod): Promise<DeletionResult> {
  const timers = context.timers ?? platformTimers;
  const current = await whoIs(context.session, context.requestTimeoutMs, timers);
  if (current.kind === "gone") return { kind: "deleted" };
  if (current.kind === "offline") return failed("offline");
  if (current.kind !== "user" || !isAccount(current.user, context.account)) return failed("unconfirmed");

  const reauthenticated = await reauthenticate(context, method, current.user, timers);
  if (reauthenticated !== null) return reauthenticated;

  for (let call = 1; ; call++) {
    const answer = await settleWithin(
      context.client.functions.invoke("ride-sync/account-delete", { body: {} }).catch(() => null),
      context.deleteTimeoutMs,
      timers,
    );
    let pending = false;
    if (answer !== TIMED_OUT && answer !== null) {
      if (!answer.error) {
        if (fieldOf(answer.data, "outcome") === "deleted") return { kind: "deleted" };
      } else {
        const { code } = await functionAnswer(answer.error);
        if (code === "operation_in_progress") pending = true;
        else if (code === "rate_limited") return failed("rateLimited");
        else if (code === "forbidden") return failed("blocked");
        else if (code === "fresh_authentication_required" || code === "invalid_request") return failed("retry");
      }
    }
    if (!pending) {
      const after = await whoIs(context.client, context.requestTimeoutMs, timers);
      if (after.kind === "gone") return { kind: "deleted" };
      return failed(after.kind === "user" ? "incomplete" : "unconfirmed");
    }
    if (call >= MAX_DELETE_CALLS) return failed("incomplete");
    await new Promise<void>((resolve) => timers.setTimeout(resolve, context.retryWaitMs));
  }
}

// Null when the rider proved the account again; otherwise the result to give.
async function reauthenticate(
  context: DeletionContext,
  method: DeletionMethod,
  currentUser: unknown,
  timers: Timers,
): Promise<DeletionResult | null> {
  if (method.kind === "password") {
    if (context.account.email === null) return failed("retry");
    const email = context.account.email;
    const answer = await context.signIn<AuthAnswer>((client) =>
      client.auth.signInWithPassword({ email, password: method.password }),
    );
    if (answer === TIMED_OUT) return failed("offline");
    if (answer.error) return reauthErrorOf(answer.error) === "current" ? failed("wrongPassword") : failed(retryable(requestErrorOf(answer.error)));
    return isAccount(fieldOf(answer.data, "user"), context.account) ? null : failed("unconfirmed");
  }

  const provider = method.kind;
  const port = provider === "apple" ? context.apple : context.google;
  const unavailable = provider === "apple" ? "appleUnavailable" : "googleUnavailable";
  const failedProvider = provider === "apple" ? "appleFailed" : "googleFailed";
  if (port === null) return failed(unavailable);
  if (provider === "apple" && identityId(currentUser, "apple") === null) return failed("appleFailed");
  const result = await port.request(context.signal);
  if (result.kind === "cancelled" || context.signal.aborted) return { kind: "cancelled" };
  if (result.kind === "unavailable") return failed(unavailable);
  if (result.kind !== "session" && result.kind !== "token") return failed(failedProvider);
  const step = provider === "apple" ? exchangeApple(result) : exchangeGoogle(result);
  const answer = await context.signIn(step);
  if (answer === TIMED_OUT) return failed("offline");
  if (answer.error) return failed(retryable(requestErrorOf(answer.error)));

  const user = fieldOf(answer.data, "user");
  const session = fieldOf(answer.data, "session");
  if (!user || !session) return failed("unconfirmed");
  if (isAccount(user, context.account)) return null;
  const wanted = identityId(currentUser, provider);
  if (wanted === null || identityId(user, provider) !== wanted) return failed("otherAccount");
  const again = await whoIs(context.session, context.requestTimeoutMs, timers);
  if (again.kind === "gone") return freshAccount(user, session, provider) ? null : { kind: "deleted" };
  if (again.kind === "offline") return failed("offline");
  return failed(again.kind === "unknown" ? "unconfirmed" : "otherAccount");
}
