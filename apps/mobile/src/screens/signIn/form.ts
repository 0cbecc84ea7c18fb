import type { StringTable } from "../../strings/table";
import { MIN_PASSWORD_LENGTH, validEmail, type AuthSnapshot } from "../../shell/auth";

export type SignInMode = "signIn" | "signup" | "recovery";

/** What the rider has typed and where the form stands. */
export interface SignInFormState {
  readonly email: string;
  readonly password: string;
  readonly confirmation: string;
  readonly code: string;
  readonly mode: SignInMode;
  /** How many codes were sent in this mode; 0 = none yet. */
  readonly codeRound: number;
  readonly showValidation: boolean;
}

export const INITIAL_SIGN_IN_FORM: SignInFormState = {
  email: "",
  password: "",
  confirmation: "",
  code: "",
  mode: "signIn",
  codeRound: 0,
  showValidation: false,
};

/** The values the form derives on every render. */
export interface SignInFormValues {
  readonly mode: SignInMode;
  readonly codeStep: boolean;
  readonly asksNewPassword: boolean;
  readonly showsProviders: boolean;
  readonly busy: boolean;
  readonly title: string;
  readonly canSubmit: boolean;
  readonly validation: string | null;
  readonly submitLabel: string;
  readonly googleLabel: string;
}

/** The form's derived values from its state and the session snapshot. */
export function signInFormValues(
  form: SignInFormState,
  session: Pick<AuthSnapshot, "status" | "signingIn">,
  strings: StringTable,
): SignInFormValues {
  const auth = strings.auth;
  const mode =
    session.status === "bindingConflict" && form.mode === "signup" ? "signIn" : form.mode;
  const codeStep = mode !== "signIn" && form.codeRound > 0;
  const asksNewPassword = (mode === "signup" && !codeStep) || (mode === "recovery" && codeStep);
  const title =
    mode === "signIn"
      ? auth.signInTitle
      : mode === "signup"
        ? codeStep
          ? auth.codeTitle
          : auth.signupTitle
        : codeStep
          ? auth.recoveryCodeTitle
          : auth.recoveryTitle;
  const canSubmit =
    form.email.trim() !== "" &&
    (mode !== "signIn" || form.password !== "") &&
    (!codeStep || form.code.length === 6) &&
    (!asksNewPassword || (form.password !== "" && form.confirmation !== ""));
  const validation =
    mode !== "signIn" && !validEmail(form.email)
      ? auth.errors.invalidEmail
      : asksNewPassword && form.password.length < MIN_PASSWORD_LENGTH
        ? auth.passwordErrors.tooShort
        : asksNewPassword && form.confirmation !== form.password
          ? auth.passwordErrors.mismatch
          : null;
  const attempt = session.signingIn;
  const submitLabel =
    mode === "signIn"
      ? attempt === "password"
        ? auth.signingIn
        : auth.signIn
      : attempt === "sendCode"
        ? auth.sendingCode
        : attempt === "verifyCode"
          ? auth.verifyingCode
          : codeStep
            ? mode === "signup"
              ? auth.verifyCode
              : auth.saveAndEnter
            : auth.sendCode;
  return {
    mode,
    codeStep,
    asksNewPassword,
    showsProviders: !codeStep && mode !== "recovery",
    busy: attempt !== null,
    title,
    canSubmit,
    validation,
    submitLabel,
    googleLabel: attempt === "google" ? auth.signingIn : auth.continueWithGoogle,
  };
}

/** The code field's text: only digits, at most six. */
export function codeFieldText(text: string): string {
  return text.replace(/\D/g, "").slice(0, 6);
}

/** Where the form scrolls after a relayout, or null to stay: positions are within the scroll content. */
export function relayoutScrollOffset(layout: {
  readonly viewportHeight: number;
  readonly headingTop: number;
  readonly cardTop: number;
  readonly cardHeight: number;
}): number | null {
  const cardBottom = layout.cardTop + layout.cardHeight;
  if (layout.viewportHeight < layout.cardHeight + 16) return null;
  if (cardBottom + 16 <= layout.viewportHeight) return null;
  return Math.max(cardBottom + 16 - layout.viewportHeight, layout.headingTop - 16);
}
