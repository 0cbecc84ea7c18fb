import type { StringTable } from "../../strings/table";
import type { AuthSnapshot, PasswordChangeReason } from "../../shell/auth";

export interface SignInMessage {
  readonly text: string;
  readonly tone: "success" | "danger";
}

/** The sign-in screen's message for the session snapshot; none while an attempt runs. */
export function signInMessage(
  session: Pick<AuthSnapshot, "status" | "signingIn" | "notice">,
  strings: StringTable,
): SignInMessage | null {
  if (session.signingIn !== null) return null;
  const { notice } = session;
  if (notice === "accountDeleted")
    return { text: strings.auth.deleteAccount.done, tone: "success" };
  if (notice === "accountDeletedIncomplete") {
    return { text: strings.auth.deleteAccount.doneIncomplete, tone: "danger" };
  }
  if (notice !== null && notice !== "signOutIncomplete") {
    return { text: strings.auth.errors[notice], tone: "danger" };
  }
  if (session.status === "sessionExpired")
    return { text: strings.auth.sessionExpired, tone: "danger" };
  if (session.status === "bindingConflict")
    return { text: strings.auth.bindingConflict, tone: "danger" };
  return null;
}

export interface SignInHint {
  readonly text: string;
  readonly opensDeletionPage: boolean;
}

/** The hints below the sign-in form. */
export function signInHints(
  session: Pick<AuthSnapshot, "status" | "canUseGoogle" | "canUseApple">,
  strings: StringTable,
): SignInHint[] {
  const hints = strings.auth.hints;
  if (session.status === "bindingConflict") {
    return [
      ...(session.canUseGoogle || session.canUseApple
        ? [{ text: hints.strayAccount, opensDeletionPage: true }]
        : []),
      { text: hints.accountGone, opensDeletionPage: false },
    ];
  }
  if (session.canUseApple) return [{ text: strings.auth.appleRelay, opensDeletionPage: false }];
  if (session.canUseGoogle) return [{ text: hints.newAccount, opensDeletionPage: false }];
  return [];
}

const PASSWORD_REASONS = {
  tooShort: (s) => s.auth.passwordErrors.tooShort,
  mismatch: (s) => s.auth.passwordErrors.mismatch,
  current: (s) => s.auth.passwordErrors.current,
  same: (s) => s.auth.passwordErrors.same,
  unconfirmed: (s) => s.auth.passwordErrors.unconfirmed,
  offline: (s) => s.auth.errors.offline,
  rateLimited: (s) => s.auth.errors.rateLimited,
  unavailable: (s) => s.auth.passwordErrors.unconfirmed,
} satisfies Record<PasswordChangeReason, (strings: StringTable) => string>;

/** The text of a password change's outcome, or null while idle or saving. */
export function passwordChangeMessage(
  change: AuthSnapshot["passwordChange"],
  strings: StringTable,
): string | null {
  if (change.kind === "saved") return strings.auth.passwordSaved;
  if (change.kind === "failed") return PASSWORD_REASONS[change.reason](strings);
  return null;
}
