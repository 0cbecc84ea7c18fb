import type { BackendClient } from "../backend/types";

/** The rider's backend account, made from a backend user that qualifies. */
export interface RiderAccount {
  readonly id: string;
  readonly email: string | null;
  readonly hasPassword: boolean;
  readonly hasGoogle: boolean;
  readonly hasApple: boolean;
}

/** The signed-in session services use; isCurrent() is false once the epoch is no longer current and bound. */
export interface BoundSession {
  readonly accountId: string;
  readonly client: BackendClient;
  isCurrent(): boolean;
}

export type AuthStatus = "loading" | "signedOut" | "sessionExpired" | "bindingConflict" | "signedIn";

export type SigningIn = "password" | "google" | "apple" | "sendCode" | "verifyCode";

/** Reasons of the sign-in error classes. */
export type RequestErrorCode = "offline" | "unavailable" | "rateLimited";
export type SignInErrorCode = RequestErrorCode | "notConfirmed" | "credentials";
export type GoogleSignInErrorCode = RequestErrorCode | "googleNoMatch";
export type ReauthErrorCode = RequestErrorCode | "current";
export type UpdatePasswordErrorCode = "tooShort" | "same" | "unconfirmed";

/** Results of the e-mail code flows. */
export type CodeErrorCode =
  | "passwordPolicy"
  | "invalidCode"
  | "invalidEmail"
  | "emailUnavailable"
  | "offline"
  | "rateLimited";
export type ConsumedReason =
  | "notConfirmed"
  | "passwordUnconfirmed"
  | "samePassword"
  | "recoveryPasswordPolicy";

/** Every notice the sign-in screens may show. */
export type AuthNotice =
  | "bindingWrite"
  | "signOutIncomplete"
  | "googleUnavailable"
  | "googleFailed"
  | "appleUnavailable"
  | "appleFailed"
  | "emailUnavailable"
  | "unavailable"
  | "accountDeleted"
  | "accountDeletedIncomplete"
  | SignInErrorCode
  | GoogleSignInErrorCode
  | CodeErrorCode
  | ConsumedReason;

export type PasswordChangeReason =
  | "tooShort"
  | "mismatch"
  | "unconfirmed"
  | "offline"
  | "same"
  | ReauthErrorCode;

export type PasswordChange =
  | { readonly kind: "idle" }
  | { readonly kind: "saving" }
  | { readonly kind: "saved" }
  | { readonly kind: "failed"; readonly reason: PasswordChangeReason };

export type DeletionReason =
  | "offline"
  | "unconfirmed"
  | "retry"
  | "wrongPassword"
  | "rateLimited"
  | "appleUnavailable"
  | "appleFailed"
  | "googleUnavailable"
  | "googleFailed"
  | "otherAccount"
  | "blocked"
  | "incomplete";

export type AccountDeletion =
  | { readonly kind: "idle" }
  | { readonly kind: "deleting" }
  | { readonly kind: "failed"; readonly reason: DeletionReason };

/** The auth store's published state; replaced as a whole on every change. */
export interface AuthSnapshot {
  readonly status: AuthStatus;
  readonly account: RiderAccount | null;
  readonly signingIn: SigningIn | null;
  readonly canUseGoogle: boolean;
  readonly canUseApple: boolean;
  readonly signingOut: boolean;
  readonly notice: AuthNotice | null;
  readonly passwordChange: PasswordChange;
  readonly accountDeletion: AccountDeletion;
}

export type CodePurpose = "signup" | "recovery";

/** A request to send an e-mail code. */
export interface CodeRequest {
  readonly purpose: CodePurpose;
  readonly email: string;
  readonly password: string;
  readonly resend?: boolean;
}

/** A code the rider typed, with the password to set or sign in with. */
export interface CodeConfirmation {
  readonly purpose: CodePurpose;
  readonly email: string;
  readonly code: string;
  readonly password: string;
}

export type ConfirmationResult =
  | { readonly kind: "verified"; readonly id: string }
  | { readonly kind: "failed"; readonly reason: CodeErrorCode }
  | { readonly kind: "consumed"; readonly reason: ConsumedReason };

export type DeletionMethod =
  | { readonly kind: "password"; readonly password: string }
  | { readonly kind: "apple" }
  | { readonly kind: "google" };

export type DeletionResult =
  | { readonly kind: "deleted" }
  | { readonly kind: "cancelled" }
  | { readonly kind: "failed"; readonly reason: DeletionReason };

/** What a provider sign-in answers. */
export type ProviderResult =
  | { readonly kind: "session"; readonly access_token: string; readonly refresh_token: string }
  | { readonly kind: "token"; readonly token: string; readonly nonce: string }
  | { readonly kind: "cancelled" }
  | { readonly kind: "unavailable" }
  | { readonly kind: "failed" };

/** A provider the rider signs in with through the host. */
export interface SignInProvider {
  request(signal: AbortSignal): Promise<ProviderResult>;
}

/** The actions of the auth store, also offered by the facade before a store exists. */
export interface AuthActions {
  signIn(email: string, password: string): Promise<void>;
  signInWithGoogle(): Promise<void>;
  signInWithApple(): Promise<void>;
  requestEmailCode(request: CodeRequest): Promise<boolean>;
  confirmEmailCode(request: CodeConfirmation): Promise<boolean>;
  clearSignInNotice(): void;
  signOut(): Promise<void>;
  changePassword(current: string, next: string, confirmation: string): Promise<void>;
  clearPasswordChange(): void;
  passwordChange(): PasswordChange;
  accountDeletion(): AccountDeletion;
  deleteAccount(method: DeletionMethod): Promise<void>;
  clearAccountDeletion(): void;
}
