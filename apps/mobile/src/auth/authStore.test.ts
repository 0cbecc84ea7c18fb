// @vitest-environment node
import { afterEach, describe, expect, it } from "vitest";
import { createClient } from "@supabase/supabase-js";
import { coreFetch, FAKE_PUBLISHABLE_KEY, FakeBackendCore, MemorySecureStore } from "@corvanta/test-support";
import { NoSocket } from "../backend/testing";
import type { BackendClient } from "../backend/types";
import { createAuthStore, type AuthRiderPort, type AuthStore } from "./authStore";
import type { SessionStorage } from "./sessionLayout";
import { authClientOptions } from "./throwaway";
import type { AuthSnapshot, SignInProvider } from "./types";

const B = "corvanta.auth.production";
const URL_ = "https://testproject.supabase.co";
const EMAIL = "rider@example.com";
const PASSWORD = "long password";

class Rider implements AuthRiderPort {
  bound: string | null = null;
  ready = true;
  failBind = false;
  erased = 0;
  private readonly listeners = new Set<() => void>();
  account() {
    if (!this.ready) return null;
    return {
      read: async () => ({ ok: true, value: this.bound === null ? null : { accountId: this.bound } }),
      bind: async (accountId: string) => {
        if (this.failBind) return { ok: false };
        if (this.bound !== null && this.bound !== accountId) return { ok: true, value: "conflict" as const };
        const value = this.bound === accountId ? ("same" as const) : ("bound" as const);
        this.bound = accountId;
        return { ok: true, value };
      },
    };
  }
  subscribe(listener: () => void) {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
  async erase() {
    this.erased += 1;
    this.bound = null;
    return true;
  }
}

const stores: AuthStore[] = [];
afterEach(async () => {
  for (const store of stores.splice(0)) await store.dispose();
});

let tokens = 0;
function rig(options: { core?: FakeBackendCore; secure?: MemorySecureStore; rider?: Rider; google?: SignInProvider; signInTimeoutMs?: number } = {}) {
  const core = options.core ?? new FakeBackendCore();
  const secure = options.secure ?? new MemorySecureStore();
  const rider = options.rider ?? new Rider();
  const logs: string[] = [];
  const store = createAuthStore({
    createClient: (storage: SessionStorage, storageKey: string) =>
      createClient(URL_, FAKE_PUBLISHABLE_KEY, {
        ...authClientOptions(storage, storageKey),
        global: { fetch: coreFetch(core) },
        realtime: { transport: NoSocket as never },
      }) as BackendClient,
    port: secure,
    baseKey: B,
    rider,
    google: options.google ?? null,
    apple: null,
    lifecycle: { isActive: () => true, subscribe: () => () => undefined },
    newToken: () => (++tokens).toString(16).padStart(32, "0"),
    nowIso: () => "2026-12-27T10:00:00.000Z",
    log: (line) => logs.push(line),
    signInTimeoutMs: options.signInTimeoutMs,
    deleteRetryWaitMs: 5,
  });
  stores.push(store);
  const pointer = () => JSON.parse(secure.items.get(`${B}.pointer`) ?? "null") as { current: string | null; garbage: string[] } | null;
  const sessionKeys = () => [...secure.items.keys()].filter((key) => key.startsWith(`${B}.session.`));
  return { core, secure, rider, store, logs, pointer, sessionKeys };
}

const until = async (store: AuthStore, test: (s: AuthSnapshot) => boolean) => {
  for (let i = 0; i < 200 && !test(store.getSnapshot()); i++) await new Promise((r) => setTimeout(r, 5));
  return store.getSnapshot();
};

describe("auth store", () => {
  it("starts signed out without any backend call when no session is stored", async () => {
    const { store, core } = rig();
    await store.start();
    expect(store.getSnapshot()).toMatchObject({ status: "signedOut", notice: null, account: null });
    expect(core.calls).toEqual([]);
  });

  it("signs in with a password, binds the partition, commits the epoch and restores it on the next start", async () => {
    const first = rig();
    const user = first.core.addUser(EMAIL, PASSWORD);
    await first.store.start();
    await first.store.signIn(` ${EMAIL} `, PASSWORD);
    expect(first.store.getSnapshot()).toMatchObject({
      status: "signedIn",
      signingIn: null,
      account: { id: user.id, email: EMAIL, hasPassword: true, hasGoogle: false },
    });
    expect(first.rider.bound).toBe(user.id);
    const token = first.pointer()?.current;
    expect(first.pointer()).toEqual({ current: token, garbage: [] });
    expect(first.sessionKeys()).toEqual([`${B}.session.${token}`]);
    expect(first.store.boundSession()?.accountId).toBe(user.id);
    await first.store.dispose();

    const second = rig({ core: first.core, secure: first.secure, rider: first.rider });
    const signIns = first.core.calls.length;
    await second.store.start();
    expect(second.store.getSnapshot()).toMatchObject({ status: "signedIn", account: { id: user.id } });
    expect(first.core.calls.slice(signIns).filter((call) => call.path === "/auth/v1/token")).toEqual([]);
  });

  it("a refresh that changes only the bound user's e-mail updates the account", async () => {
    const { store, core } = rig();
    const user = core.addUser(EMAIL, PASSWORD);
    await store.start();
    await store.signIn(EMAIL, PASSWORD);
    const before = store.getSnapshot();
    user.email = "renamed@example.com";
    await store.boundSession()!.client.auth.refreshSession();
    const after = await until(store, (s) => s.account?.email === "renamed@example.com");
    expect(after).toMatchObject({ status: "signedIn", account: { id: user.id, email: "renamed@example.com" } });
    expect(after).not.toBe(before);
    expect(store.boundSession()?.accountId).toBe(user.id);
  });

  it("a refresh still in flight when the store is disposed stores the rotated session for the next start", async () => {
    const first = rig();
    first.core.addUser(EMAIL, PASSWORD);
    await first.store.start();
    await first.store.signIn(EMAIL, PASSWORD);
    first.core.script("POST /auth/v1/token", { delayMs: 50, times: 1 });
    const refreshing = first.store.boundSession()!.client.auth.refreshSession();
    await new Promise((resolve) => setTimeout(resolve, 10));
    await first.store.dispose();
    await refreshing;
    await new Promise((resolve) => setTimeout(resolve, 20));
    const second = rig({ core: first.core, secure: first.secure, rider: first.rider });
    await second.store.start();
    expect(second.store.getSnapshot().status).toBe("signedIn");
    await second.store.boundSession()!.client.auth.refreshSession();
    expect(first.core.calls.filter((call) => call.query === "grant_type=refresh_token").map((call) => call.status)).toEqual([200, 200]);
  });

  it("signs out locally and wipes every key of the epoch", async () => {
    const { store, core, pointer, sessionKeys } = rig();
    core.addUser(EMAIL, PASSWORD);
    await store.start();
    await store.signIn(EMAIL, PASSWORD);
    await store.signOut();
    expect(store.getSnapshot()).toMatchObject({ status: "signedOut", signingOut: false, notice: null });
    expect(core.calls.at(-1)).toMatchObject({ method: "POST", path: "/auth/v1/logout", query: "scope=local", status: 204 });
    expect(core.liveSessions()).toEqual([]);
    expect(sessionKeys()).toEqual([]);
    expect(pointer()?.current).toBeNull();
    expect(store.boundSession()).toBeNull();
  });

  it("keeps the rider signed in when the pointer cannot be written at sign-out", async () => {
    const { store, core, secure } = rig();
    core.addUser(EMAIL, PASSWORD);
    await store.start();
    await store.signIn(EMAIL, PASSWORD);
    secure.fail("write", `${B}.pointer`);
    await store.signOut();
    expect(store.getSnapshot()).toMatchObject({ status: "signedIn", signingOut: false, notice: "signOutIncomplete" });
    expect(store.boundSession()).not.toBeNull();
  });

  it.each([
    ["wrong password", PASSWORD + "x", "credentials"],
    ["unconfirmed e-mail", PASSWORD, "notConfirmed"],
  ])("refuses a sign-in with a %s and leaves no key", async (name, password, notice) => {
    const { store, core, sessionKeys, pointer } = rig();
    core.addUser(EMAIL, PASSWORD, { confirmed: name !== "unconfirmed e-mail" });
    await store.start();
    await store.signIn(EMAIL, password);
    expect(store.getSnapshot()).toMatchObject({ status: "signedOut", signingIn: null, notice });
    expect(sessionKeys()).toEqual([]);
    expect(pointer()?.current).toBeNull();
  });

  it("a partition that belongs to another account ends in bindingConflict and wipes the new epoch", async () => {
    const rider = new Rider();
    rider.bound = "6b0c1a52-6a5e-4c7a-9d3f-1f2e3d4c5b6a";
    const { store, core, sessionKeys, pointer } = rig({ rider });
    core.addUser(EMAIL, PASSWORD);
    await store.start();
    await store.signIn(EMAIL, PASSWORD);
    expect(store.getSnapshot()).toMatchObject({ status: "bindingConflict", account: null });
    expect(sessionKeys()).toEqual([]);
    expect(pointer()).toMatchObject({ current: null });
  });

  it("a sign-in answer after the limit is offline, stores nothing, and its session is signed out", async () => {
    const { store, core, sessionKeys } = rig({ signInTimeoutMs: 30 });
    core.addUser(EMAIL, PASSWORD);
    core.script("POST /auth/v1/token", { delayMs: 80, times: 1 });
    await store.start();
    await store.signIn(EMAIL, PASSWORD);
    expect(store.getSnapshot()).toMatchObject({ status: "signedOut", notice: "offline" });
    await new Promise((resolve) => setTimeout(resolve, 150));
    expect(sessionKeys()).toEqual([]);
    expect(core.liveSessions()).toEqual([]);
    expect(core.calls.map((call) => `${call.method} ${call.path}`)).toEqual(["POST /auth/v1/token", "POST /auth/v1/logout"]);
  });

  it("a failed session read at start reads as signed out but keeps the session for the next start", async () => {
    const first = rig();
    first.core.addUser(EMAIL, PASSWORD);
    await first.store.start();
    await first.store.signIn(EMAIL, PASSWORD);
    await first.store.dispose();
    const token = first.pointer()!.current!;
    first.secure.fail("read", `${B}.session.${token}`);
    const second = rig({ core: first.core, secure: first.secure, rider: first.rider });
    await second.store.start();
    expect(second.store.getSnapshot()).toMatchObject({ status: "signedOut", notice: null });
    expect(first.pointer()?.current).toBe(token);
    expect(first.secure.items.has(`${B}.session.${token}`)).toBe(true);
    await second.store.dispose();
    first.secure.clearFaults();
    const third = rig({ core: first.core, secure: first.secure, rider: first.rider });
    await third.store.start();
    expect(third.store.getSnapshot().status).toBe("signedIn");
  });

  it("a stored pointer whose session is missing signs out quietly and discards the token", async () => {
    const secure = new MemorySecureStore();
    secure.items.set(`${B}.pointer`, JSON.stringify({ current: "ab".repeat(16), garbage: [] }));
    const { store, pointer } = rig({ secure });
    await store.start();
    expect(store.getSnapshot()).toMatchObject({ status: "signedOut", notice: null });
    expect(pointer()).toEqual({ current: null, garbage: ["ab".repeat(16)] });
  });

  it("signs up by e-mail code and signs in with the verified account", async () => {
    const { store, core } = rig();
    await store.start();
    expect(await store.requestEmailCode({ purpose: "signup", email: EMAIL, password: PASSWORD })).toBe(true);
    expect(store.getSnapshot()).toMatchObject({ signingIn: null, notice: null });
    const code = core.codeFor(EMAIL)!;
    expect(await store.confirmEmailCode({ purpose: "signup", email: EMAIL, code: ` ${code} `, password: PASSWORD })).toBe(true);
    expect(store.getSnapshot()).toMatchObject({ status: "signedIn", account: { email: EMAIL } });
    expect(core.liveSessions()).toHaveLength(1);
  });

  it("recovers a password by code", async () => {
    const { store, core } = rig();
    core.addUser(EMAIL, PASSWORD);
    await store.start();
    expect(await store.requestEmailCode({ purpose: "recovery", email: EMAIL, password: "" })).toBe(true);
    const code = core.codeFor(EMAIL)!;
    const wrong = code === "000000" ? "111111" : "000000";
    expect(await store.confirmEmailCode({ purpose: "recovery", email: EMAIL, code: wrong, password: "brand new pass" })).toBe(false);
    expect(store.getSnapshot().notice).toBe("invalidCode");
    expect(await store.confirmEmailCode({ purpose: "recovery", email: EMAIL, code, password: "brand new pass" })).toBe(true);
    expect(store.getSnapshot().status).toBe("signedIn");
    expect([...core.users.values()][0]!.password).toBe("brand new pass");
  });

  it("a sign-up for a partition already bound is a binding conflict without a backend call", async () => {
    const rider = new Rider();
    rider.bound = "6b0c1a52-6a5e-4c7a-9d3f-1f2e3d4c5b6a";
    const { store, core } = rig({ rider });
    await store.start();
    expect(await store.requestEmailCode({ purpose: "signup", email: EMAIL, password: PASSWORD })).toBe(false);
    expect(store.getSnapshot()).toMatchObject({ status: "bindingConflict", signingIn: null });
    expect(core.calls).toEqual([]);
  });

  it("a second sign-in while one runs does nothing; a cancelled Google sign-in shows no notice", async () => {
    let answer: (value: { kind: "cancelled" }) => void = () => undefined;
    const google: SignInProvider = { request: () => new Promise((resolve) => (answer = resolve)) };
    const { store, core } = rig({ google });
    await store.start();
    const pending = store.signInWithGoogle();
    expect(store.getSnapshot().signingIn).toBe("google");
    await store.signIn(EMAIL, PASSWORD);
    expect(store.getSnapshot().signingIn).toBe("google");
    answer({ kind: "cancelled" });
    await pending;
    expect(store.getSnapshot()).toMatchObject({ status: "signedOut", signingIn: null, notice: null });
    expect(core.calls).toEqual([]);
  });

  it("changes the password after re-authenticating, refusing a short one without a call", async () => {
    const { store, core } = rig();
    const user = core.addUser(EMAIL, PASSWORD);
    await store.start();
    await store.signIn(EMAIL, PASSWORD);
    const calls = core.calls.length;
    await store.changePassword(PASSWORD, "abc", "abc");
    expect(store.getSnapshot().passwordChange).toEqual({ kind: "failed", reason: "tooShort" });
    expect(core.calls).toHaveLength(calls);
    await store.changePassword("not it", "another pass", "another pass");
    expect(store.getSnapshot().passwordChange).toEqual({ kind: "failed", reason: "current" });
    await store.changePassword(PASSWORD, "another pass", "another pass");
    expect(store.getSnapshot().passwordChange).toEqual({ kind: "saved" });
    expect(user.password).toBe("another pass");
  });

  it("deletes the account, erases the local data and signs out", async () => {
    const { store, core, rider, sessionKeys } = rig();
    core.addUser(EMAIL, PASSWORD);
    await store.start();
    await store.signIn(EMAIL, PASSWORD);
    await store.deleteAccount({ kind: "password", password: PASSWORD });
    const done = await until(store, (s) => s.status === "signedOut");
    expect(done).toMatchObject({ status: "signedOut", notice: "accountDeleted", accountDeletion: { kind: "idle" } });
    expect(core.users.size).toBe(0);
    expect(rider.erased).toBe(1);
    expect(sessionKeys()).toEqual([]);
  });

  it("'operation_in_progress' three times leaves the rider signed in with 'incomplete'", async () => {
    const { store, core } = rig();
    core.addUser(EMAIL, PASSWORD);
    core.script("POST /functions/v1/ride-sync/account-delete", { status: 409, json: { error: { code: "operation_in_progress" } } });
    await store.start();
    await store.signIn(EMAIL, PASSWORD);
    await store.deleteAccount({ kind: "password", password: PASSWORD });
    expect(store.getSnapshot()).toMatchObject({ status: "signedIn", accountDeletion: { kind: "failed", reason: "incomplete" } });
    expect(core.calls.filter((call) => call.path.endsWith("account-delete"))).toHaveLength(3);
  });
});
