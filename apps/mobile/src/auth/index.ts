export { riderAccountOf, sameAccount } from "./account";
export {
  createAuthStore,
  DELETE_CALL_MS,
  DELETE_RETRY_WAIT_MS,
  initialAuthSnapshot,
  SIGN_IN_MS,
  SIGN_OUT_MS,
} from "./authStore";
export type { AuthRiderPort, AuthStore, AuthStoreOptions, LifecyclePort, RiderAccountBinding } from "./authStore";
export { confirmCode, requestCode } from "./codes";
export { deleteAccountWith } from "./deletion";
export type { DeletionContext } from "./deletion";
export { CODE_RESEND_SECONDS, MIN_PASSWORD_LENGTH, validEmail } from "./email";
export {
  codeErrorOf,
  googleSignInErrorOf,
  reauthErrorOf,
  requestErrorOf,
  signInErrorOf,
  updatePasswordErrorOf,
} from "./errors";
export { authActions, boundAuthSession, getAuthSnapshot, initAuthStore, subscribeAuth, useAuth } from "./facade";
export {
  createSessionStorage,
  epochStorageKey,
  errorName,
  pointerKey,
  secureStoreKey,
} from "./sessionLayout";
export type { SecureStorePort, SessionStorage } from "./sessionLayout";
export { createSessionPointer, EMPTY_POINTER } from "./sessionPointer";
export type { SessionPointer, SessionPointerValue, SessionRead } from "./sessionPointer";
export { exchangeApple, exchangeGoogle } from "./steps";
export type { AuthAnswer, SignInRunner, SignInStep } from "./steps";
export { authClientOptions, memoryStorage, onThrowaway, signInWithin } from "./throwaway";
export type { ThrowawayLimits } from "./throwaway";
export type {
  AccountDeletion,
  AuthActions,
  AuthNotice,
  AuthSnapshot,
  AuthStatus,
  BoundSession,
  CodeConfirmation,
  CodeErrorCode,
  CodePurpose,
  CodeRequest,
  ConfirmationResult,
  ConsumedReason,
  DeletionMethod,
  DeletionReason,
  DeletionResult,
  GoogleSignInErrorCode,
  PasswordChange,
  PasswordChangeReason,
  ProviderResult,
  ReauthErrorCode,
  RequestErrorCode,
  RiderAccount,
  SignInErrorCode,
  SignInProvider,
  SigningIn,
  UpdatePasswordErrorCode,
} from "./types";
