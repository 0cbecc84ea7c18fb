// The session store's published state and actions, as the shell and its screens read them.

/** The attempt a sign-in is running. */
export type SigningIn = "password" | "google" | "apple" | "sendCode" | "verifyCode";

export interface RiderAccount {
  readonly id: string;
  readonly email: string | null;
  readonly hasPassword: boolean;
  readonly hasGoogle: boolean;
  readonly hasApple: boolean;
}

/** Reasons of a failed password change. */
export type PasswordChangeReason =
  | "tooShort"
  | "mismatch"
  | "current"
  | "same"
  | "unconfirmed"
  | "offline"
  | "rateLimited"
  | "unavailable";

/** Reasons of a failed account deletion; each has a text under `auth.deleteAccount.errors`. */
export type AccountDeletionReason =
  | "wrongPassword"
  | "otherAccount"
  | "appleFailed"
  | "appleUnavailable"
  | "googleUnavailable"
  | "googleFailed"
  | "offline"
  | "rateLimited"
  | "retry"
  | "blocked"
  | "incomplete"
  | "unconfirmed";

/** Notice codes that are `auth.errors` keys. */
export type AuthErrorNotice =
  | "appleUnavailable"
  | "appleFailed"
  | "invalidEmail"
  | "invalidCode"
  | "notConfirmed"
  | "passwordPolicy"
  | "recoveryPasswordPolicy"
  | "samePassword"
  | "passwordUnconfirmed"
  | "emailUnavailable"
  | "credentials"
  | "googleNoMatch"
  | "googleUnavailable"
  | "googleFailed"
  | "offline"
  | "rateLimited"
  | "unavailable"
  | "bindingWrite"
  | "signOutIncomplete";

export type AuthNotice = AuthErrorNotice | "accountDeleted" | "accountDeletedIncomplete";

export type AuthStatus = "loading" | "signedOut" | "sessionExpired" | "bindingConflict" | "signedIn";

/** One immutable snapshot of the session store. */
export interface AuthSnapshot {
  readonly status: AuthStatus;
  readonly account: RiderAccount | null;
  readonly signingIn: SigningIn | null;
  readonly canUseGoogle: boolean;
  readonly canUseApple: boolean;
  readonly signingOut: boolean;
  readonly notice: AuthNotice | null;
  readonly passwordChange:
    | { readonly kind: "idle" | "saving" | "saved" }
    | { readonly kind: "failed"; readonly reason: PasswordChangeReason };
  readonly accountDeletion:
    | { readonly kind: "idle" | "deleting" }
    | { readonly kind: "failed"; readonly reason: AccountDeletionReason };
}

export type EmailCodeRequest =
  | { readonly purpose: "signup"; readonly email: string; readonly password: string; readonly resend: boolean }
  | { readonly purpose: "recovery"; readonly email: string };

export interface EmailCodeConfirmation {
  readonly purpose: "signup" | "recovery";
  readonly email: string;
  readonly code: string;
  readonly password: string;
}

export type DeletionMethod =
  | { readonly kind: "password"; readonly password: string }
  | { readonly kind: "apple" }
  | { readonly kind: "google" };

/** The session actions the screens call; each settles and never throws. */
export interface AuthActions {
  signIn(email: string, password: string): Promise<unknown>;
  signInWithGoogle(): Promise<unknown>;
  signInWithApple(): Promise<unknown>;
  requestEmailCode(request: EmailCodeRequest): Promise<boolean>;
  confirmEmailCode(request: EmailCodeConfirmation): Promise<boolean>;
  clearSignInNotice(): void;
  signOut(): Promise<unknown>;
  changePassword(current: string, next: string, confirmation: string): Promise<unknown>;
  clearPasswordChange(): void;
  deleteAccount(method: DeletionMethod): Promise<unknown>;
  clearAccountDeletion(): void;
}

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

/** The minimum length of a new password. */
export const MIN_PASSWORD_LENGTH = 8;

/** Seconds before another e-mail code may be requested. */
export const CODE_RESEND_SECONDS = 60;

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** Whether the trimmed text has the shape of an e-mail address. */
export function validEmail(text: string): boolean {
  return EMAIL.test(text.trim());
}
