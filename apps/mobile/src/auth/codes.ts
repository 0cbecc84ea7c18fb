import { isAuthApiError } from "@supabase/supabase-js";
import { fieldOf } from "../backend/answers";
import { TIMED_OUT } from "../backend/deadline";
import { MIN_PASSWORD_LENGTH, validEmail } from "./email";
import { codeErrorOf, requestErrorOf, updatePasswordErrorOf } from "./errors";
import type { AuthAnswer, SignInRunner } from "./steps";
import type { AuthNotice, CodeConfirmation, CodeRequest, ConfirmationResult } from "./types";

const CODE = /^\d{6}$/u;
const ANSWERED_AS_SENT = new Set(["user_already_exists", "email_exists", "user_not_found"]);

/** Sends a sign-up or recovery code: null when sent (or when the answer must not reveal an account), else a notice. */
export async function requestCode(signIn: SignInRunner, request: CodeRequest): Promise<AuthNotice | null> {
  const email = request.email.trim();
  if (!validEmail(email)) return "invalidEmail";
  if (request.purpose === "signup" && request.password.length < MIN_PASSWORD_LENGTH) return "passwordPolicy";
  const answer = await signIn<AuthAnswer>((client) => {
    if (request.purpose === "recovery") return client.auth.resetPasswordForEmail(email);
    if (request.resend) return client.auth.resend({ type: "signup", email });
    return client.auth.signUp({ email, password: request.password });
  });
  if (answer === TIMED_OUT) return "offline";
  if (answer.error) {
    if (request.purpose === "recovery") return requestErrorOf(answer.error) === "offline" ? "offline" : null;
    if (isAuthApiError(answer.error) && ANSWERED_AS_SENT.has(answer.error.code ?? "")) return null;
    return codeErrorOf(answer.error, false);
  }
  return fieldOf(answer.data, "session") ? "emailUnavailable" : null;
}

/** Checks a typed code and, for recovery, sets the new password. */
export async function confirmCode(
  signIn: SignInRunner,
  request: CodeConfirmation,
  signal: AbortSignal,
): Promise<ConfirmationResult> {
  const email = request.email.trim();
  const code = request.code.trim();
  if (!validEmail(email)) return { kind: "failed", reason: "invalidEmail" };
  if (!CODE.test(code)) return { kind: "failed", reason: "invalidCode" };
  if (request.password.length < MIN_PASSWORD_LENGTH) return { kind: "failed", reason: "passwordPolicy" };
  if (signal.aborted) return { kind: "failed", reason: "offline" };
  const verified = await signIn<AuthAnswer>((client) =>
    client.auth.verifyOtp({ email, token: code, type: request.purpose }),
  );
  if (verified === TIMED_OUT || signal.aborted) return { kind: "failed", reason: "offline" };
  if (verified.error) return { kind: "failed", reason: codeErrorOf(verified.error, true) };
  const user = fieldOf(verified.data, "user");
  const id = fieldOf(user, "id");
  const userEmail = fieldOf(user, "email");
  const confirmed =
    typeof id === "string" &&
    typeof userEmail === "string" &&
    userEmail.toLowerCase() === email.toLowerCase() &&
    typeof fieldOf(user, "email_confirmed_at") === "string" &&
    fieldOf(fieldOf(fieldOf(verified.data, "session"), "user"), "id") === id;
  if (!confirmed) return { kind: "consumed", reason: "notConfirmed" };
  if (request.purpose === "recovery") {
    const updated = await signIn<AuthAnswer>((client) => client.auth.updateUser({ password: request.password }));
    if (updated === TIMED_OUT) return { kind: "consumed", reason: "passwordUnconfirmed" };
    if (updated.error) {
      const reason = updatePasswordErrorOf(updated.error);
      return {
        kind: "consumed",
        reason: reason === "same" ? "samePassword" : reason === "tooShort" ? "recoveryPasswordPolicy" : "passwordUnconfirmed",
      };
    }
    if (fieldOf(fieldOf(updated.data, "user"), "id") !== id) return { kind: "consumed", reason: "passwordUnconfirmed" };
  }
  return { kind: "verified", id };
}
