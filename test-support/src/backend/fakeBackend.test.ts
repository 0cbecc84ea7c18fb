import { describe, expect, it } from "vitest";
import { FAKE_PUBLISHABLE_KEY, FakeBackendCore, type FakeRequest } from "./fakeBackend";

const json = (value: unknown) => new TextEncoder().encode(JSON.stringify(value));
const req = (method: string, path: string, options: Partial<FakeRequest> = {}): FakeRequest => ({
  method,
  path,
  query: "",
  headers: {},
  body: null,
  ...options,
});

async function signedIn(core: FakeBackendCore) {
  const user = core.addUser("rider@example.com", "long password");
  const answer = await core.handle(
    req("POST", "/auth/v1/token", {
      query: "grant_type=password",
      body: json({ email: "rider@example.com", password: "long password" }),
    }),
  );
  const token = (answer.json as { access_token: string }).access_token;
  return {
    user,
    headers: {
      authorization: `Bearer ${token}`,
      "accept-profile": "api",
      "content-profile": "api",
      prefer: "return=representation",
    },
  };
}

describe("fake backend", () => {
  it("answers a script n times, then the real route, and logs every call", async () => {
    const core = new FakeBackendCore().script("GET /auth/v1/user", {
      status: 503,
      json: { msg: "down" },
      times: 2,
    });
    const statuses = [];
    for (let i = 0; i < 3; i++)
      statuses.push((await core.handle(req("GET", "/auth/v1/user"))).status);
    expect(statuses).toEqual([503, 503, 401]);
    expect(core.calls.map((call) => call.status)).toEqual([503, 503, 401]);
  });

  it("a stalled route answers only once released by reset", async () => {
    const core = new FakeBackendCore().script("POST /functions/v1/ride-sync/attest", {
      stall: true,
    });
    let settled = false;
    const pending = core
      .handle(req("POST", "/functions/v1/ride-sync/attest"))
      .then((answer) => ((settled = true), answer));
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(settled).toBe(false);
    core.reset();
    expect((await pending).status).toBe(503);
  });

  it("refuses a local handle and a spent token as bearer, and treats the publishable key as no user", async () => {
    const core = new FakeBackendCore();
    const local = `${Buffer.from('{"typ":"local"}').toString("base64url")}.${Buffer.from('{"exp":4102444800,"iat":1}').toString("base64url")}.AAAA`;
    for (const token of [local, "spent"]) {
      expect(
        (
          await core.handle(
            req("GET", "/rest/v1/rides", {
              headers: { authorization: `Bearer ${token}`, "accept-profile": "api" },
            }),
          )
        ).status,
      ).toBe(401);
    }
    const anon = await core.handle(
      req("GET", "/rest/v1/rides", {
        headers: { authorization: `Bearer ${FAKE_PUBLISHABLE_KEY}`, "accept-profile": "api" },
      }),
    );
    expect(anon).toMatchObject({ status: 200, json: [] });
  });

  it("rotates refresh tokens: a spent one is refused", async () => {
    const core = new FakeBackendCore();
    await signedIn(core);
    const first = core.sessions[0]!.refresh;
    const refresh = (token: string) =>
      core.handle(
        req("POST", "/auth/v1/token", {
          query: "grant_type=refresh_token",
          body: json({ refresh_token: token }),
        }),
      );
    expect((await refresh(first)).status).toBe(200);
    expect(await refresh(first)).toMatchObject({
      status: 400,
      json: { error_code: "refresh_token_not_found" },
    });
  });

  it("keeps rows per account with unique ids, foreign keys and row-level refusal", async () => {
    const core = new FakeBackendCore();
    const { user, headers } = await signedIn(core);
    const insert = (table: string, row: unknown) =>
      core.handle(req("POST", `/rest/v1/${table}`, { headers, body: json(row) }));
    const ftp = { id: "f1", rider_id: user.id, watts: 200 };
    expect((await insert("ftp_records", ftp)).status).toBe(201);
    expect(await insert("ftp_records", ftp)).toMatchObject({
      status: 409,
      json: { code: "23505" },
    });
    expect(
      await insert("rides", { id: "r1", rider_id: user.id, ftp_record_id: "missing" }),
    ).toMatchObject({ status: 409, json: { code: "23503" } });
    expect(await insert("rides", { id: "r1", rider_id: "someone else" })).toMatchObject({
      status: 403,
      json: { code: "42501" },
    });
    const other = new FakeBackendCore();
    expect((await other.handle(req("GET", "/rest/v1/ftp_records", { headers }))).status).toBe(401);
    const rows = await core.handle(
      req("GET", "/rest/v1/ftp_records", { headers, query: "select=watts&id=eq.f1" }),
    );
    expect(rows).toMatchObject({ status: 200, json: [{ watts: 200 }] });
  });

  it("stores ride files without overwrite, answering a duplicate as statusCode 409 under HTTP 400", async () => {
    const core = new FakeBackendCore();
    const { user, headers } = await signedIn(core);
    const path = `/storage/v1/object/ride-files/${user.id}/r.fit`;
    const body = new Uint8Array([1, 2, 3]);
    expect((await core.handle(req("POST", path, { headers, body }))).status).toBe(200);
    expect(await core.handle(req("POST", path, { headers, body }))).toMatchObject({
      status: 400,
      json: { statusCode: "409" },
    });
    expect(Array.from((await core.handle(req("GET", path, { headers }))).bytes!)).toEqual([
      1, 2, 3,
    ]);
    expect(
      await core.handle(
        req("POST", `/storage/v1/object/ride-files/other/r.fit`, { headers, body }),
      ),
    ).toMatchObject({ json: { statusCode: "403" } });
  });
});
