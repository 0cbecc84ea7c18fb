import { describe, expect, it } from "vitest";
import { LOADING_AUTH, type AuthSnapshot } from "../../shell/auth";
import { getStrings } from "../../strings/index";
import {
  INITIAL_SIGN_IN_FORM,
  codeFieldText,
  relayoutScrollOffset,
  signInFormValues,
  type SignInFormState,
} from "./form";
import { resendSecondsLeft } from "./links";
import { passwordChangeMessage, signInHints, signInMessage } from "./messages";

const en = getStrings("en");
const es = getStrings("es-MX");
const signedOut: AuthSnapshot = {
  ...LOADING_AUTH,
  status: "signedOut",
  canUseGoogle: true,
  canUseApple: true,
};

describe("signInFormValues", () => {
  const form = (patch: Partial<SignInFormState>): SignInFormState => ({
    ...INITIAL_SIGN_IN_FORM,
    email: "rider@example.com",
    password: "secret-pw",
    confirmation: "secret-pw",
    code: "123456",
    ...patch,
  });
  type Row = [
    string,
    Partial<SignInFormState>,
    Partial<AuthSnapshot>,
    Partial<ReturnType<typeof signInFormValues>>,
  ];
  it.each<Row>([
    [
      "sign-in",
      { mode: "signIn" },
      {},
      {
        mode: "signIn",
        codeStep: false,
        asksNewPassword: false,
        showsProviders: true,
        title: "Sign in",
        submitLabel: "Sign in",
        canSubmit: true,
        validation: null,
      },
    ],
    ["sign-in without a password", { mode: "signIn", password: "" }, {}, { canSubmit: false }],
    ["sign-in ignores a code round", { mode: "signIn", codeRound: 2 }, {}, { codeStep: false }],
    [
      "sign-in does not check the e-mail",
      { mode: "signIn", email: "nope" },
      {},
      { validation: null, canSubmit: true },
    ],
    [
      "sign-in while the password attempt runs",
      { mode: "signIn" },
      { signingIn: "password" },
      { busy: true, submitLabel: "Signing in…" },
    ],
    [
      "sign-up before the code",
      { mode: "signup" },
      {},
      {
        codeStep: false,
        asksNewPassword: true,
        showsProviders: true,
        title: "Create your account",
        submitLabel: "Send code",
      },
    ],
    [
      "sign-up with a bad e-mail",
      { mode: "signup", email: "a@b" },
      {},
      { validation: "Check your email address." },
    ],
    [
      "sign-up with 7 characters",
      { mode: "signup", password: "1234567", confirmation: "1234567" },
      {},
      { validation: "Use at least 8 characters." },
    ],
    [
      "sign-up with a mismatch",
      { mode: "signup", confirmation: "other-pw" },
      {},
      { validation: "The new passwords don't match." },
    ],
    [
      "sign-up without confirmation",
      { mode: "signup", confirmation: "" },
      {},
      { canSubmit: false },
    ],
    [
      "sign-up while sending",
      { mode: "signup" },
      { signingIn: "sendCode" },
      { submitLabel: "Sending…" },
    ],
    [
      "sign-up at the code step",
      { mode: "signup", codeRound: 1 },
      {},
      {
        codeStep: true,
        asksNewPassword: false,
        showsProviders: false,
        title: "Confirm your email",
        submitLabel: "Confirm and sign in",
      },
    ],
    [
      "sign-up with a short code",
      { mode: "signup", codeRound: 1, code: "12345" },
      {},
      { canSubmit: false },
    ],
    [
      "sign-up while verifying",
      { mode: "signup", codeRound: 1 },
      { signingIn: "verifyCode" },
      { submitLabel: "Verifying…" },
    ],
    [
      "sign-up on a bound device falls back to sign-in",
      { mode: "signup", codeRound: 1 },
      { status: "bindingConflict" },
      { mode: "signIn", codeStep: false, title: "Sign in" },
    ],
    [
      "recovery before the code",
      { mode: "recovery", password: "", confirmation: "" },
      {},
      {
        codeStep: false,
        asksNewPassword: false,
        showsProviders: false,
        title: "Reset your password",
        submitLabel: "Send code",
        canSubmit: true,
      },
    ],
    [
      "recovery on a bound device stays",
      { mode: "recovery" },
      { status: "bindingConflict" },
      { mode: "recovery" },
    ],
    [
      "recovery at the code step",
      { mode: "recovery", codeRound: 1 },
      {},
      {
        codeStep: true,
        asksNewPassword: true,
        title: "Choose a new password",
        submitLabel: "Save and sign in",
      },
    ],
    [
      "recovery code step with a short password",
      { mode: "recovery", codeRound: 1, password: "short", confirmation: "short" },
      {},
      { validation: "Use at least 8 characters." },
    ],
    ["a blank e-mail never submits", { mode: "recovery", email: "   " }, {}, { canSubmit: false }],
    [
      "the Google attempt",
      { mode: "signIn" },
      { signingIn: "google" },
      { googleLabel: "Signing in…", submitLabel: "Sign in" },
    ],
  ])("%s", (_name, patch, session, expected) => {
    expect(signInFormValues(form(patch), { ...signedOut, ...session }, en)).toMatchObject(expected);
  });
});

describe("codeFieldText", () => {
  it.each([
    ["12a3b4", "1234"],
    ["1234567", "123456"],
    [" 12 34 56 ", "123456"],
    ["١٢٣", ""],
    ["", ""],
  ])("%j keeps %j", (typed, kept) => {
    expect(codeFieldText(typed)).toBe(kept);
  });
});

describe("signInMessage", () => {
  it.each<
    [string, Partial<AuthSnapshot>, { en: string; es: string; tone: "success" | "danger" } | null]
  >([
    ["none while an attempt runs", { notice: "credentials", signingIn: "password" }, null],
    [
      "account deleted",
      { notice: "accountDeleted" },
      { en: "Your account was deleted.", es: es.auth.deleteAccount.done, tone: "success" },
    ],
    [
      "deleted, incompletely",
      { notice: "accountDeletedIncomplete" },
      {
        en: en.auth.deleteAccount.doneIncomplete,
        es: es.auth.deleteAccount.doneIncomplete,
        tone: "danger",
      },
    ],
    [
      "an error notice",
      { notice: "credentials" },
      {
        en: "The email or password doesn't match.",
        es: es.auth.errors.credentials,
        tone: "danger",
      },
    ],
    ["sign-out incomplete is not shown", { notice: "signOutIncomplete" }, null],
    [
      "an expired session",
      { status: "sessionExpired" },
      { en: "Your session ended. Sign in again.", es: es.auth.sessionExpired, tone: "danger" },
    ],
    [
      "a notice beats the status",
      { status: "sessionExpired", notice: "offline" },
      { en: en.auth.errors.offline, es: es.auth.errors.offline, tone: "danger" },
    ],
    [
      "a binding conflict",
      { status: "bindingConflict" },
      { en: en.auth.bindingConflict, es: es.auth.bindingConflict, tone: "danger" },
    ],
    ["signed out, nothing", {}, null],
  ])("%s", (_name, patch, expected) => {
    const session = { ...signedOut, ...patch };
    expect(signInMessage(session, en)).toEqual(
      expected && { text: expected.en, tone: expected.tone },
    );
    expect(signInMessage(session, es)).toEqual(
      expected && { text: expected.es, tone: expected.tone },
    );
  });
});

describe("signInHints", () => {
  it.each<[string, Partial<AuthSnapshot>, [string, boolean][]]>([
    [
      "bound, with a provider",
      { status: "bindingConflict" },
      [
        [en.auth.hints.strayAccount, true],
        [en.auth.hints.accountGone, false],
      ],
    ],
    [
      "bound, no provider",
      { status: "bindingConflict", canUseApple: false, canUseGoogle: false },
      [[en.auth.hints.accountGone, false]],
    ],
    ["Apple usable", {}, [[en.auth.appleRelay, false]]],
    ["only Google", { canUseApple: false }, [[en.auth.hints.newAccount, false]]],
    ["no provider", { canUseApple: false, canUseGoogle: false }, []],
  ])("%s", (_name, patch, expected) => {
    const hints = signInHints({ ...signedOut, ...patch }, en);
    expect(hints.map((hint) => [hint.text, hint.opensDeletionPage])).toEqual(expected);
  });
});

describe("passwordChangeMessage", () => {
  it.each<[AuthSnapshot["passwordChange"], string | null, string | null]>([
    [{ kind: "idle" }, null, null],
    [{ kind: "saving" }, null, null],
    [{ kind: "saved" }, "Password updated.", es.auth.passwordSaved],
    [
      { kind: "failed", reason: "tooShort" },
      en.auth.passwordErrors.tooShort,
      es.auth.passwordErrors.tooShort,
    ],
    [
      { kind: "failed", reason: "mismatch" },
      en.auth.passwordErrors.mismatch,
      es.auth.passwordErrors.mismatch,
    ],
    [
      { kind: "failed", reason: "current" },
      en.auth.passwordErrors.current,
      es.auth.passwordErrors.current,
    ],
    [{ kind: "failed", reason: "same" }, en.auth.passwordErrors.same, es.auth.passwordErrors.same],
    [
      { kind: "failed", reason: "unconfirmed" },
      en.auth.passwordErrors.unconfirmed,
      es.auth.passwordErrors.unconfirmed,
    ],
    [{ kind: "failed", reason: "offline" }, en.auth.errors.offline, es.auth.errors.offline],
    [
      { kind: "failed", reason: "rateLimited" },
      en.auth.errors.rateLimited,
      es.auth.errors.rateLimited,
    ],
    [
      { kind: "failed", reason: "unavailable" },
      en.auth.passwordErrors.unconfirmed,
      es.auth.passwordErrors.unconfirmed,
    ],
  ])("%j", (change, english, spanish) => {
    expect(passwordChangeMessage(change, en)).toBe(english);
    expect(passwordChangeMessage(change, es)).toBe(spanish);
  });
});

describe("resendSecondsLeft", () => {
  it.each([
    [0, 60],
    [1_000, 59],
    [999, 60],
    [59_001, 1],
    [60_000, 0],
    [90_000, 0],
  ])("after %d ms shows %d", (elapsed, seconds) => {
    expect(resendSecondsLeft(1_000, 1_000 + elapsed)).toBe(seconds);
  });
});

describe("relayoutScrollOffset", () => {
  it.each([
    ["the card fits", { viewportHeight: 800, headingTop: 24, cardTop: 200, cardHeight: 400 }, null],
    [
      "the card's bottom is hidden",
      { viewportHeight: 600, headingTop: 24, cardTop: 300, cardHeight: 400 },
      116,
    ],
    [
      "the heading's top wins when larger",
      { viewportHeight: 500, headingTop: 400, cardTop: 420, cardHeight: 100 },
      384,
    ],
    [
      "the card is taller than the view",
      { viewportHeight: 400, headingTop: 24, cardTop: 100, cardHeight: 390 },
      null,
    ],
  ])("%s", (_name, layout, offset) => {
    expect(relayoutScrollOffset(layout)).toBe(offset);
  });
});
