// @vitest-environment node
import { request } from "node:https";
import { get } from "node:http";
import { readFileSync } from "node:fs";
import { afterEach, describe, expect, it } from "vitest";
import type { AuthSnapshot } from "@corvanta/mobile/auth";
import { allOf, describeWith, harness, testPki } from "@corvanta/test-support";
import { createProviders } from "./providers";
import { rigPorts, startAuthRig, type AuthRig } from "./testing";

const EMAIL = "rider@example.com";
const PASSWORD = "long password";
const B = "corvanta.auth.production";

const rigs: AuthRig[] = [];
afterEach(async () => {
  for (const rig of rigs.splice(0)) await rig.close();
});

async function open(options: Parameters<typeof startAuthRig>[0] = {}) {
  const rig = await startAuthRig(options);
  rigs.push(rig);
  await rig.store.start();
  return rig;
}

async function until(
  rig: AuthRig,
  test: (snapshot: AuthSnapshot) => boolean,
  ms = 10_000,
): Promise<AuthSnapshot> {
  const end = Date.now() + ms;
  while (!test(rig.store.getSnapshot())) {
    if (Date.now() > end) throw new Error(`still ${JSON.stringify(rig.store.getSnapshot())}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return rig.store.getSnapshot();
}

const secret = (rig: AuthRig, key: string) =>
  rig.host.invoke("secret_read", { key }) as Promise<string | null>;
const realTokens = (rig: AuthRig) =>
  rig.backend.sessions.flatMap((session) => [session.access, session.refresh]);

describeWith("auth store through the host", allOf(harness(), testPki()), () => {
  it("signs in with a password, restores and refreshes after a restart, the web side holding only handles", async () => {
    const rig = await open({ accessTtlSeconds: 60 });
    const user = rig.backend.addUser(EMAIL, PASSWORD);
    await until(rig, (s) => s.status === "signedOut");
    await rig.store.signIn(EMAIL, PASSWORD);
    await until(rig, (s) => s.status === "signedIn");
    expect(rig.store.getSnapshot().account?.id).toBe(user.id);
    const pointer = JSON.parse((await secret(rig, `${B}.pointer`))!) as { current: string };
    const stored = (await secret(rig, `${B}.session.${pointer.current}`))!;
    const session = JSON.parse(stored) as { access_token: string; refresh_token: string };
    expect(
      JSON.parse(Buffer.from(session.access_token.split(".")[0]!, "base64url").toString()),
    ).toEqual({ typ: "local" });
    for (const token of realTokens(rig)) expect(stored).not.toContain(token);

    // The session lives 60 s, inside the library's refresh margin: the ticker refreshes it at once.
    // The restart waits for that refresh to be stored: the harness ends once its input closes.
    const refreshes = () =>
      rig.backend.calls.filter((call) => call.query === "grant_type=refresh_token");
    await until(rig, () => refreshes().length >= 1);
    await new Promise((resolve) => setTimeout(resolve, 300));
    await rig.restart();
    await rig.store.start();
    await until(rig, (s) => s.status === "signedIn");
    const before = refreshes().length;
    await until(rig, () => refreshes().length > before);
    expect(new Set(refreshes().map((call) => call.status))).toEqual(new Set([200]));
    const live = rig.backend.liveSessions();
    expect(live).toHaveLength(1);
    for (const call of rig.backend.calls) {
      for (const part of [call.headers.authorization ?? "", call.body ?? ""])
        expect(part).not.toContain(session.refresh_token);
    }
    const after = (await secret(rig, `${B}.session.${pointer.current}`))!;
    for (const token of realTokens(rig)) expect(after).not.toContain(token);
    expect(rig.store.getSnapshot().status).toBe("signedIn");
  });

  it("signs out locally with the real token and wipes every key of the epoch", async () => {
    const rig = await open();
    rig.backend.addUser(EMAIL, PASSWORD);
    await rig.store.signIn(EMAIL, PASSWORD);
    await until(rig, (s) => s.status === "signedIn");
    const { current } = JSON.parse((await secret(rig, `${B}.pointer`))!) as { current: string };
    await rig.store.signOut();
    expect(rig.store.getSnapshot()).toMatchObject({ status: "signedOut", notice: null });
    const logout = rig.backend.calls.find((call) => call.path === "/auth/v1/logout")!;
    expect(logout).toMatchObject({ query: "scope=local", status: 204 });
    expect(rig.backend.liveSessions()).toEqual([]);
    for (const suffix of ["", "-user", "-code-verifier", "-flows-code-verifier"]) {
      expect(await secret(rig, `${B}.session.${current}${suffix}`)).toBeNull();
    }
    expect(JSON.parse((await secret(rig, `${B}.pointer`))!)).toMatchObject({ current: null });
  });

  it("signs up and recovers by e-mail code", async () => {
    const rig = await open();
    await until(
      rig,
      (s) => s.status === "signedOut" && rig.rider.getRiderStoreState().kind === "ready",
    );
    const sent = await rig.store.requestEmailCode({
      purpose: "signup",
      email: EMAIL,
      password: PASSWORD,
    });
    expect(sent).toBe(true);
    const code = rig.backend.codeFor(EMAIL)!;
    expect(
      await rig.store.confirmEmailCode({
        purpose: "signup",
        email: EMAIL,
        code,
        password: PASSWORD,
      }),
    ).toBe(true);
    await until(rig, (s) => s.status === "signedIn");
    await rig.store.signOut();
    expect(
      await rig.store.requestEmailCode({ purpose: "recovery", email: EMAIL, password: "" }),
    ).toBe(true);
    const recovery = rig.backend.codeFor(EMAIL)!;
    expect(
      await rig.store.confirmEmailCode({
        purpose: "recovery",
        email: EMAIL,
        code: recovery,
        password: "second password",
      }),
    ).toBe(true);
    await until(rig, (s) => s.status === "signedIn");
    expect([...rig.backend.users.values()][0]!.password).toBe("second password");
  });

  it("a late sign-in answer leaves no key and its session is forgotten", async () => {
    const rig = await open({ signInTimeoutMs: 300 });
    rig.backend.addUser(EMAIL, PASSWORD);
    rig.backend.script("POST /auth/v1/token", { delayMs: 800, times: 1 });
    await until(rig, (s) => s.status === "signedOut");
    await rig.store.signIn(EMAIL, PASSWORD);
    expect(rig.store.getSnapshot()).toMatchObject({ status: "signedOut", notice: "offline" });
    const { garbage } = JSON.parse((await secret(rig, `${B}.pointer`))!) as { garbage: string[] };
    await new Promise((resolve) => setTimeout(resolve, 1_200));
    for (const token of garbage) expect(await secret(rig, `${B}.session.${token}`)).toBeNull();
    expect(rig.backend.calls.map((call) => call.path)).toContain("/auth/v1/logout");
    expect(rig.backend.liveSessions()).toEqual([]);
  });

  it("a partition bound to another account is a binding conflict", async () => {
    const rig = await open();
    const first = rig.backend.addUser(EMAIL, PASSWORD);
    rig.backend.addUser("other@example.com", PASSWORD);
    await rig.store.signIn(EMAIL, PASSWORD);
    await until(rig, (s) => s.status === "signedIn");
    await rig.store.signOut();
    await rig.store.signIn("other@example.com", PASSWORD);
    expect(rig.store.getSnapshot()).toMatchObject({ status: "bindingConflict", account: null });
    await rig.store.signIn(EMAIL, PASSWORD);
    await until(rig, (s) => s.status === "signedIn");
    expect(rig.store.getSnapshot().account?.id).toBe(first.id);
  });

  it("deletes the account; 'operation_in_progress' three times is incomplete", async () => {
    const rig = await open();
    rig.backend.addUser(EMAIL, PASSWORD);
    await rig.store.signIn(EMAIL, PASSWORD);
    await until(rig, (s) => s.status === "signedIn");
    rig.backend.script("POST /functions/v1/ride-sync/account-delete", {
      status: 409,
      json: { error: { code: "operation_in_progress" } },
      times: 3,
    });
    await rig.store.deleteAccount({ kind: "password", password: PASSWORD });
    expect(rig.store.getSnapshot()).toMatchObject({
      status: "signedIn",
      accountDeletion: { kind: "failed", reason: "incomplete" },
    });
    rig.store.clearAccountDeletion();
    await rig.store.deleteAccount({ kind: "password", password: PASSWORD });
    await until(rig, (s) => s.status === "signedOut");
    expect(rig.store.getSnapshot().notice).toBe("accountDeleted");
    expect(rig.backend.users.size).toBe(0);
  });

  it("signs in with Google, the test acting as the browser", async () => {
    const holder: { rig?: AuthRig } = {};
    const lazyGoogle = {
      request: (signal: AbortSignal) =>
        createProviders(rigPorts(holder.rig!.host), null).google.request(signal),
    };
    const rig = await open({ google: lazyGoogle });
    holder.rig = rig;
    rig.backend.providerAccounts.set("google", { identityId: "google-1", email: "g@example.com" });
    await until(rig, (s) => s.status === "signedOut");
    const signingIn = rig.store.signInWithGoogle();
    const authorize = new URL(await rig.host.nextOpened());
    expect(authorize.pathname).toBe("/auth/v1/authorize");
    const location = await new Promise<string>((resolve, reject) => {
      const call = request(
        {
          host: "127.0.0.1",
          port: rig.backend.port,
          path: authorize.pathname + authorize.search,
          ca: readFileSync(rig.backend.caFile),
          servername: "testproject.supabase.co",
        },
        (response) => {
          response.resume();
          resolve(String(response.headers.location));
        },
      );
      call.on("error", reject);
      call.end();
    });
    await new Promise<void>((resolve, reject) =>
      get(location, (response) => (response.resume(), resolve())).on("error", reject),
    );
    await signingIn;
    await until(rig, (s) => s.status === "signedIn");
    expect(rig.store.getSnapshot().account).toMatchObject({
      email: "g@example.com",
      hasGoogle: true,
    });
    expect(
      rig.backend.calls.some((call) => call.query === "grant_type=pkce" && call.status === 200),
    ).toBe(true);
  });

  it("tracks presence in a lobby with a second peer", async () => {
    const rig = await open();
    rig.backend.addUser(EMAIL, PASSWORD);
    await rig.store.signIn(EMAIL, PASSWORD);
    await until(rig, (s) => s.status === "signedIn");
    const client = rig.store.boundSession()!.client;
    const topic = `corvanta-lobby-${"ab".repeat(32)}`;
    const channel = client.channel(topic, {
      config: { private: true, presence: { enabled: true, key: "" } },
    });
    const joined = new Promise<void>((resolve) =>
      channel.subscribe((status) => status === "SUBSCRIBED" && resolve()),
    );
    await joined;
    await channel.track({ ready: true });
    const peer = rig.backend.realtimePeer(`realtime:${topic}`);
    const end = Date.now() + 5_000;
    while (Object.keys(channel.presenceState()).length < 2 && Date.now() < end)
      await new Promise((r) => setTimeout(r, 20));
    expect(Object.keys(channel.presenceState())).toHaveLength(2);
    peer.leave();
    while (Object.keys(channel.presenceState()).length > 1 && Date.now() < end)
      await new Promise((r) => setTimeout(r, 20));
    expect(Object.keys(channel.presenceState())).toHaveLength(1);
    await client.removeChannel(channel);
  });
});
