// @vitest-environment node
import { describe, expect, it } from "vitest";
import { AuthApiError, AuthRetryableFetchError, AuthUnknownError, AuthWeakPasswordError } from "@supabase/supabase-js";
import { createVirtualTime } from "@corvanta/test-support";
import { settleWithin } from "../backend/deadline";
import { scriptedClient, type ScriptedAnswer, type SeenRequest } from "../backend/testing";
import type { BackendClient } from "../backend/types";
import { confirmCode, requestCode } from "./codes";
import { validEmail } from "./email";
import {
  codeErrorOf,
  googleSignInErrorOf,
  reauthErrorOf,
  requestErrorOf,
  signInErrorOf,
  updatePasswordErrorOf,
} from "./errors";
import type { SignInRunner } from "./steps";

const api = (status: number, code?: string) => new AuthApiError("m", status, code);
const offline = new AuthRetryableFetchError("Network request failed", 0);
const gateway = new AuthRetryableFetchError("bad gateway", 502);

describe("sign-in error classes", () => {
  const errors = {
    offline,
    gateway,
    rate429: api(429),
    rateCode: api(400, "over_request_rate_limit"),
    notConfirmed: api(400, "email_not_confirmed"),
    credentials: api(400, "invalid_credentials"),
    signupDisabled: api(422, "signup_disabled"),
    weak: new AuthWeakPasswordError("weak", 422, ["length"]),
    same: api(422, "same_password"),
    otpExpired: api(403, "otp_expired"),
    badEmail: api(400, "email_address_invalid"),
    notAuthorized: api(400, "email_address_not_authorized"),
    plain400: api(400, "validation_failed"),
    unknown: new AuthUnknownError("?", null),
    thrown: new Error("x"),
  };
  // Columns: request, signIn, google, reauth, updatePassword, code (request), code (verify).
  const table: [keyof typeof errors, string, string, string, string, string, string, string][] = [
    ["offline", "offline", "offline", "offline", "offline", "unconfirmed", "offline", "offline"],
    ["gateway", "unavailable", "unavailable", "unavailable", "unavailable", "unconfirmed", "emailUnavailable", "emailUnavailable"],
    ["rate429", "rateLimited", "rateLimited", "rateLimited", "rateLimited", "unconfirmed", "rateLimited", "rateLimited"],
    ["rateCode", "rateLimited", "rateLimited", "rateLimited", "rateLimited", "unconfirmed", "rateLimited", "invalidCode"],
    ["notConfirmed", "unavailable", "notConfirmed", "unavailable", "unavailable", "unconfirmed", "emailUnavailable", "invalidCode"],
    ["credentials", "unavailable", "credentials", "unavailable", "current", "unconfirmed", "emailUnavailable", "invalidCode"],
    ["signupDisabled", "unavailable", "unavailable", "googleNoMatch", "unavailable", "unconfirmed", "emailUnavailable", "emailUnavailable"],
    ["weak", "unavailable", "unavailable", "unavailable", "unavailable", "tooShort", "passwordPolicy", "passwordPolicy"],
    ["same", "unavailable", "unavailable", "unavailable", "unavailable", "same", "emailUnavailable", "emailUnavailable"],
    ["otpExpired", "unavailable", "unavailable", "unavailable", "unavailable", "unconfirmed", "invalidCode", "invalidCode"],
    ["badEmail", "unavailable", "unavailable", "unavailable", "unavailable", "unconfirmed", "invalidEmail", "invalidEmail"],
    ["notAuthorized", "unavailable", "unavailable", "unavailable", "unavailable", "unconfirmed", "emailUnavailable", "emailUnavailable"],
    ["plain400", "unavailable", "unavailable", "unavailable", "unavailable", "unconfirmed", "emailUnavailable", "invalidCode"],
    ["unknown", "unavailable", "unavailable", "unavailable", "unavailable", "unconfirmed", "emailUnavailable", "emailUnavailable"],
    ["thrown", "unavailable", "unavailable", "unavailable", "unavailable", "unconfirmed", "emailUnavailable", "emailUnavailable"],
  ];
  it.each(table)("%s", (name, request, signIn, google, reauth, update, code, verify) => {
    const error = errors[name];
    expect([
      requestErrorOf(error),
      signInErrorOf(error),
      googleSignInErrorOf(error),
      reauthErrorOf(error),
      updatePasswordErrorOf(error),
      codeErrorOf(error, false),
      codeErrorOf(error, true),
    ]).toEqual([request, signIn, google, reauth, update, code, verify]);
  });

  it.each([
    ["rider@example.com", true],
    ["  rider@example.co.uk ", true],
    ["rider@localhost", false],
    ["rider@@example.com", false],
    ["ri der@example.com", false],
    ["@example.com", false],
    ["rider@example.", false],
  ])("validEmail(%j) is %s", (text, valid) => {
    expect(validEmail(text)).toBe(valid);
  });
});

const USER = "5b0c1a52-6a5e-4c7a-9d3f-1f2e3d4c5b6a";
const EMAIL = "Rider@Example.com";
const gotrue = (status: number, code: string): ScriptedAnswer => ({ status, json: { code: status, error_code: code, msg: code } });
const user = (overrides: Record<string, unknown> = {}) => ({
  id: USER,
  aud: "authenticated",
  email: "rider@example.com",
  email_confirmed_at: "2026-01-01T00:00:00Z",
  app_metadata: { provider: "email", providers: ["email"] },
  user_metadata: {},
  created_at: "2026-01-01T00:00:00Z",
  ...overrides,
});
const session = (u: Record<string, unknown> = user()) => ({
  access_token: "eyJ0eXAiOiJsb2NhbCJ9.eyJleHAiOjQxMDI0NDQ4MDAsImlhdCI6MTc2NzIyNTYwMH0.AAAAAAAAAAAAAAAAAAAAAA",
  refresh_token: "0a6b3f0e-7f5b-4e8e-9d6a-3c2b1a0f9e8d",
  token_type: "bearer",
  expires_in: 3600,
  expires_at: 4102444800,
  user: u,
});

function runnerOver(script: (request: SeenRequest) => ScriptedAnswer | Promise<ScriptedAnswer>) {
  const { client, seen } = scriptedClient(script);
  const time = createVirtualTime();
  const signIn: SignInRunner = (step) => settleWithin(step(client), 20_000, time.timers);
  return { client: client as BackendClient, seen, signIn, time };
}

describe("requestCode", () => {
  const signup = { purpose: "signup", email: ` ${EMAIL} `, password: "long enough" } as const;
  it.each([
    ["a sent sign-up code", signup, { status: 200, json: user({ email_confirmed_at: null }) }, null, "/auth/v1/signup"],
    ["a resend", { ...signup, resend: true }, { status: 200, json: {} }, null, "/auth/v1/resend"],
    ["an existing account", signup, gotrue(422, "user_already_exists"), null, "/auth/v1/signup"],
    ["a session without a code", signup, { status: 200, json: session() }, "emailUnavailable", "/auth/v1/signup"],
    ["a weak password", signup, gotrue(422, "weak_password"), "passwordPolicy", "/auth/v1/signup"],
    ["sign-up without a connection", signup, { status: 0 }, "offline", "/auth/v1/signup"],
    ["recovery for an unknown e-mail", { ...signup, purpose: "recovery" }, gotrue(404, "user_not_found"), null, "/auth/v1/recover"],
    ["recovery rate-limited", { ...signup, purpose: "recovery" }, gotrue(429, "over_email_send_rate_limit"), null, "/auth/v1/recover"],
    ["recovery without a connection", { ...signup, purpose: "recovery" }, { status: 0 }, "offline", "/auth/v1/recover"],
  ] as const)("%s", async (_name, request, answer, notice, path) => {
    const { signIn, seen } = runnerOver(() => {
      if (answer.status === 0) throw new TypeError("Network request failed");
      return answer;
    });
    expect(await requestCode(signIn, request)).toBe(notice);
    expect(seen.map((r) => `${r.path}?${r.query}`)).toEqual([`${path}?`]);
    expect(JSON.parse(seen[0]!.body!).email).toBe(EMAIL);
  });

  it.each([
    [{ purpose: "signup", email: "nope", password: "long enough" }, "invalidEmail"],
    [{ purpose: "signup", email: EMAIL, password: "short" }, "passwordPolicy"],
  ] as const)("refuses %j without a backend call", async (request, notice) => {
    const { signIn, seen } = runnerOver(() => ({ status: 200, json: {} }));
    expect(await requestCode(signIn, request)).toBe(notice);
    expect(seen).toEqual([]);
  });

  it("a request that outlasts the step limit is offline", async () => {
    const { signIn, time } = runnerOver(() => new Promise(() => undefined));
    const pending = requestCode(signIn, { purpose: "recovery", email: EMAIL, password: "" });
    await time.advance(20_000);
    expect(await pending).toBe("offline");
  });
});

describe("confirmCode", () => {
  const recovery = { purpose: "recovery", email: EMAIL, code: " 123456 ", password: "new password" } as const;
  const never = new AbortController().signal;

  it.each([
    ["a 5-digit code", { ...recovery, code: "12345" }, { kind: "failed", reason: "invalidCode" }],
    ["a code with a letter", { ...recovery, code: "12345a" }, { kind: "failed", reason: "invalidCode" }],
    ["a bad e-mail", { ...recovery, email: "x" }, { kind: "failed", reason: "invalidEmail" }],
    ["a short password", { ...recovery, password: "1234567" }, { kind: "failed", reason: "passwordPolicy" }],
  ] as const)("refuses %s without a backend call", async (_name, request, result) => {
    const { signIn, seen } = runnerOver(() => ({ status: 200, json: {} }));
    expect(await confirmCode(signIn, request, never)).toEqual(result);
    expect(seen).toEqual([]);
  });

  it.each([
    ["recovery with a new password", [{ status: 200, json: session() }, { status: 200, json: user() }], { kind: "verified", id: USER }],
    ["the same password", [{ status: 200, json: session() }, gotrue(422, "same_password")], { kind: "consumed", reason: "samePassword" }],
    ["a weak password", [{ status: 200, json: session() }, gotrue(422, "weak_password")], { kind: "consumed", reason: "recoveryPasswordPolicy" }],
    ["an update for another user", [{ status: 200, json: session() }, { status: 200, json: user({ id: "6b0c1a52-6a5e-4c7a-9d3f-1f2e3d4c5b6a" }) }], { kind: "consumed", reason: "passwordUnconfirmed" }],
    ["an expired code", [gotrue(403, "otp_expired")], { kind: "failed", reason: "invalidCode" }],
    ["an unconfirmed user", [{ status: 200, json: session(user({ email_confirmed_at: null })) }], { kind: "consumed", reason: "notConfirmed" }],
    ["another e-mail", [{ status: 200, json: session(user({ email: "other@example.com" })) }], { kind: "consumed", reason: "notConfirmed" }],
  ] as const)("%s", async (_name, answers, result) => {
    let n = 0;
    const { signIn, seen } = runnerOver(() => answers[Math.min(n++, answers.length - 1)]!);
    expect(await confirmCode(signIn, recovery, never)).toEqual(result);
    expect(JSON.parse(seen[0]!.body!)).toMatchObject({ email: EMAIL, token: "123456", type: "recovery" });
    if (answers.length > 1) expect(seen.map((r) => `${r.method} ${r.path}`)).toEqual(["POST /auth/v1/verify", "PUT /auth/v1/user"]);
  });

  it("a verified sign-up code needs no password update, and an aborted signal is offline", async () => {
    const { signIn, seen } = runnerOver(() => ({ status: 200, json: session() }));
    expect(await confirmCode(signIn, { ...recovery, purpose: "signup" }, never)).toEqual({ kind: "verified", id: USER });
    expect(seen).toHaveLength(1);
    const aborted = new AbortController();
    aborted.abort();
    expect(await confirmCode(signIn, recovery, aborted.signal)).toEqual({ kind: "failed", reason: "offline" });
    expect(seen).toHaveLength(1);
  });
});
