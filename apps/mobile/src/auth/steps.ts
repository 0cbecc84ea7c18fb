import type { TIMED_OUT } from "../backend/deadline";
import type { BackendClient } from "../backend/types";
import type { ProviderResult } from "./types";

/** One step on a throwaway client. */
export type SignInStep<T> = (client: BackendClient) => Promise<T>;

/** Runs a step on the throwaway client within the sign-in limit: its answer, or `TIMED_OUT`. */
export type SignInRunner = <T>(step: SignInStep<T>) => Promise<T | typeof TIMED_OUT>;

/** What the library's authentication calls answer. */
export interface AuthAnswer {
  readonly data: { readonly user?: unknown; readonly session?: unknown } | null;
  readonly error: unknown;
}

/** A provider's session (local handles) set on the client, or its identity token signed in. */
function exchange(provider: "google" | "apple", result: ProviderResult): SignInStep<AuthAnswer> {
  return async (client) => {
    if (result.kind === "session") {
      return client.auth.setSession({ access_token: result.access_token, refresh_token: result.refresh_token });
    }
    if (result.kind === "token") {
      return client.auth.signInWithIdToken({ provider, token: result.token, nonce: result.nonce });
    }
    throw new Error("No provider session");
  };
}

/** The sign-in step of a Google answer. */
export const exchangeGoogle = (result: ProviderResult): SignInStep<AuthAnswer> => exchange("google", result);

/** The sign-in step of an Apple answer. */
export const exchangeApple = (result: ProviderResult): SignInStep<AuthAnswer> => exchange("apple", result);
