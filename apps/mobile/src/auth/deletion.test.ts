// @vitest-environment node
import { describe, expect, it } from "vitest";
import { createVirtualTime } from "@corvanta/test-support";
import { settleWithin } from "../backend/deadline";
import { routed, scriptedClient, type ScriptedAnswer } from "../backend/testing";
import { riderAccountOf } from "./account";
import { deleteAccountWith } from "./deletion";
import type { ProviderResult, RiderAccount, SignInProvider } from "./types";

const USER = "5b0c1a52-6a5e-4c7a-9d3f-1f2e3d4c5b6a";
const OTHER = "6b0c1a52-6a5e-4c7a-9d3f-1f2e3d4c5b6a";
const gotrue = (status: number, code: string): ScriptedAnswer => ({ status, json: { code: status, error_code: code, msg: code } });
const fnError = (status: number, code: string): ScriptedAnswer => ({ status, json: { error: { code } } });
const b64 = (value: unknown) => Buffer.from(JSON.stringify(value)).toString("base64url");
const handle = (iat: number) => `${b64({ typ: "local" })}.${b64({ exp: 4102444800, iat })}.AAAAAAAAAAAAAAAAAAAAAA`;
const user = (overrides: Record<string, unknown> = {}) => ({
  id: USER,
  aud: "authenticated",
  email: "rider@example.com",
  app_metadata: { provider: "email", providers: ["email", "google"] },
  identities: [{ id: "g-1", identity_id: "i-1", provider: "google" }],
  created_at: "2026-01-01T00:00:00Z",
  ...overrides,
});
const session = (u: Record<string, unknown> = user(), iat = 1767225600) => ({
  access_token: handle(iat),
  refresh_token: "0a6b3f0e-7f5b-4e8e-9d6a-3c2b1a0f9e8d",
  token_type: "bearer",
  expires_in: 3600,
  expires_at: 4102444800,
  user: u,
});
const provider = (result: ProviderResult): SignInProvider => ({ request: async () => result });
const GOOGLE_SESSION: ProviderResult = { kind: "session", access_token: handle(1767225600), refresh_token: "0a6b3f0e-7f5b-4e8e-9d6a-3c2b1a0f9e8e" };

type Routes = Parameters<typeof routed>[0];

async function run(options: {
  session: Routes;
  throwaway: Routes;
  method: Parameters<typeof deleteAccountWith>[1];
  google?: SignInProvider | null;
  advance?: number;
}) {
  const time = createVirtualTime();
  const bound = scriptedClient(routed({ "GET /auth/v1/user": [{ status: 200, json: user() }], ...options.session }));
  await bound.client.auth.setSession({ access_token: handle(1767225600), refresh_token: "0a6b3f0e-7f5b-4e8e-9d6a-3c2b1a0f9e8d" });
  bound.seen.length = 0;
  const throwaway = scriptedClient(routed(options.throwaway));
  const account = riderAccountOf(user()) as RiderAccount;
  const pending = deleteAccountWith(
    {
      session: bound.client,
      client: throwaway.client,
      signIn: (step) => settleWithin(step(throwaway.client), 20_000, time.timers),
      account,
      google: options.google === undefined ? null : options.google,
      apple: null,
      signal: new AbortController().signal,
      requestTimeoutMs: 20_000,
      deleteTimeoutMs: 30_000,
      retryWaitMs: 1_000,
      timers: time.timers,
    },
    options.method,
  );
  let result: unknown = "unsettled";
  void pending.then((value) => (result = value));
  await time.advance(options.advance ?? 0);
  await time.settle();
  return { result, session: bound.seen, throwaway: throwaway.seen };
}

const PASSWORD = { kind: "password", password: "secret pass" } as const;
const SIGNED_IN = { "POST /auth/v1/token": [{ status: 200, json: session() }] };
const calls = (seen: { method: string; path: string }[]) => seen.map((r) => `${r.method} ${r.path}`);

describe("deleteAccountWith", () => {
  it("an account the backend no longer knows is deleted without a deletion call", async () => {
    const { result, throwaway } = await run({ session: { "GET /auth/v1/user": [{ status: 200, json: user() }, gotrue(404, "user_not_found")] }, throwaway: {}, method: PASSWORD });
    expect(result).toEqual({ kind: "deleted" });
    expect(throwaway).toEqual([]);
  });

  it.each([
    ["a wrong password", { "POST /auth/v1/token": [gotrue(400, "invalid_credentials")] }, { kind: "failed", reason: "wrongPassword" }],
    ["a server fault while re-authenticating", { "POST /auth/v1/token": [{ status: 500, json: {} }] }, { kind: "failed", reason: "retry" }],
    ["another user signed in", { "POST /auth/v1/token": [{ status: 200, json: session(user({ id: OTHER })) }] }, { kind: "failed", reason: "unconfirmed" }],
    ["a confirmed deletion", { ...SIGNED_IN, "POST /functions/v1/ride-sync/account-delete": [{ status: 200, json: { outcome: "deleted" } }] }, { kind: "deleted" }],
    ["a refused deletion", { ...SIGNED_IN, "POST /functions/v1/ride-sync/account-delete": [fnError(403, "forbidden")] }, { kind: "failed", reason: "blocked" }],
    ["a rate-limited deletion", { ...SIGNED_IN, "POST /functions/v1/ride-sync/account-delete": [fnError(429, "rate_limited")] }, { kind: "failed", reason: "rateLimited" }],
    ["a stale sign-in", { ...SIGNED_IN, "POST /functions/v1/ride-sync/account-delete": [fnError(401, "fresh_authentication_required")] }, { kind: "failed", reason: "retry" }],
    ["an odd answer, account gone after", { ...SIGNED_IN, "POST /functions/v1/ride-sync/account-delete": [{ status: 200, json: {} }], "GET /auth/v1/user": [gotrue(404, "user_not_found")] }, { kind: "deleted" }],
    ["an odd answer, account still there", { ...SIGNED_IN, "POST /functions/v1/ride-sync/account-delete": [fnError(500, "boom")], "GET /auth/v1/user": [{ status: 200, json: user() }] }, { kind: "failed", reason: "incomplete" }],
    ["an odd answer, account unknown", { ...SIGNED_IN, "POST /functions/v1/ride-sync/account-delete": [fnError(500, "boom")], "GET /auth/v1/user": [{ status: 500, json: {} }] }, { kind: "failed", reason: "unconfirmed" }],
  ] as const)("password deletion with %s", async (_name, throwaway, expected) => {
    const { result } = await run({ session: {}, throwaway, method: PASSWORD });
    expect(result).toEqual(expected);
  });

  it("'operation_in_progress' three times is incomplete after two waits of 1,000 ms", async () => {
    const throwaway = { ...SIGNED_IN, "POST /functions/v1/ride-sync/account-delete": [fnError(409, "operation_in_progress")] };
    const early = await run({ session: {}, throwaway, method: PASSWORD, advance: 1_999 });
    expect(early.result).toBe("unsettled");
    expect(calls(early.throwaway).filter((c) => c.includes("account-delete"))).toHaveLength(2);
    const done = await run({ session: {}, throwaway, method: PASSWORD, advance: 2_000 });
    expect(done.result).toEqual({ kind: "failed", reason: "incomplete" });
    expect(calls(done.throwaway).filter((c) => c.includes("account-delete"))).toHaveLength(3);
  });

  it.each([
    ["no Google provider", null, {}, { kind: "failed", reason: "googleUnavailable" }],
    ["a cancelled Google sign-in", provider({ kind: "cancelled" }), {}, { kind: "cancelled" }],
    ["Google unavailable", provider({ kind: "unavailable" }), {}, { kind: "failed", reason: "googleUnavailable" }],
    ["a failed Google sign-in", provider({ kind: "failed" }), {}, { kind: "failed", reason: "googleFailed" }],
    ["another Google account", provider(GOOGLE_SESSION), { "GET /auth/v1/user": [{ status: 200, json: user({ id: OTHER, identities: [{ id: "g-2", provider: "google" }] }) }] }, { kind: "failed", reason: "otherAccount" }],
    ["the same Google account", provider(GOOGLE_SESSION), { "GET /auth/v1/user": [{ status: 200, json: user() }], "POST /functions/v1/ride-sync/account-delete": [{ status: 200, json: { outcome: "deleted" } }] }, { kind: "deleted" }],
  ] as const)("%s", async (_name, google, throwaway, expected) => {
    const { result } = await run({ session: {}, throwaway, method: { kind: "google" }, google });
    expect(result).toEqual(expected);
  });
});
