import { isAuthApiError, isAuthError, isAuthRetryableFetchError } from "@supabase/supabase-js";
import type {
  CodeErrorCode,
  GoogleSignInErrorCode,
  ReauthErrorCode,
  RequestErrorCode,
  SignInErrorCode,
  UpdatePasswordErrorCode,
} from "./types";

const apiCode = (error: unknown): string | undefined => (isAuthApiError(error) ? error.code : undefined);

/** The reason of a failed request to the authentication service. */
export function requestErrorOf(error: unknown): RequestErrorCode {
  if (isAuthRetryableFetchError(error)) return error.status === 0 ? "offline" : "unavailable";
  if (isAuthApiError(error) && (error.status === 429 || error.code === "over_request_rate_limit")) return "rateLimited";
  return "unavailable";
}

/** The reason of a failed password sign-in. */
export function signInErrorOf(error: unknown): SignInErrorCode {
  const code = apiCode(error);
  if (code === "email_not_confirmed") return "notConfirmed";
  if (code === "invalid_credentials") return "credentials";
  return requestErrorOf(error);
}

/** The reason of a failed Google sign-in. */
export function googleSignInErrorOf(error: unknown): GoogleSignInErrorCode {
  return apiCode(error) === "signup_disabled" ? "googleNoMatch" : requestErrorOf(error);
}

/** The reason of a failed re-authentication with the current password. */
export function reauthErrorOf(error: unknown): ReauthErrorCode {
  return apiCode(error) === "invalid_credentials" ? "current" : requestErrorOf(error);
}

/** The reason of a failed password update. */
export function updatePasswordErrorOf(error: unknown): UpdatePasswordErrorCode {
  if (isAuthError(error) && !isAuthRetryableFetchError(error)) {
    if (error.code === "weak_password") return "tooShort";
    if (error.code === "same_password") return "same";
  }
  return "unconfirmed";
}

/** The reason of a failed code request (verifying false) or code check (verifying true). */
export function codeErrorOf(error: unknown, verifying: boolean): CodeErrorCode {
  if (isAuthError(error) && error.code === "weak_password") return "passwordPolicy";
  const code = apiCode(error);
  if (code === "otp_expired" || code === "otp_disabled") return "invalidCode";
  if (code === "email_address_invalid") return "invalidEmail";
  if (code === "signup_disabled" || code === "email_address_not_authorized") return "emailUnavailable";
  if (verifying && isAuthApiError(error) && (error.status === 400 || error.status === 403)) return "invalidCode";
  const reason = requestErrorOf(error);
  return reason === "unavailable" ? "emailUnavailable" : reason;
}
