// The session store's published state and actions, as the shell and its screens read them.
import type { AuthActions, AuthSnapshot } from "../auth/types";

/** The session store as the shell reads it. */
export interface AuthPort {
  getSnapshot(): AuthSnapshot;
  subscribe(listener: () => void): () => void;
  readonly actions: AuthActions;
}

/** The snapshot before any store reports. */
export const LOADING_AUTH: AuthSnapshot = {
  status: "loading",
  account: null,
  signingIn: null,
  canUseGoogle: false,
  canUseApple: false,
  signingOut: false,
  notice: null,
  passwordChange: { kind: "idle" },
  accountDeletion: { kind: "idle" },
};

export { CODE_RESEND_SECONDS, MIN_PASSWORD_LENGTH, validEmail } from "../auth/email";
export type * from "../auth/types";
