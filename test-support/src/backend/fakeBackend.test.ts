import { createHash } from "node:crypto";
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
    expect(await core.handle(req("POST", path, { headers, body }))).toMatchObject({ json: { statusCode: "403" } });
    core.tables.get("ride_consents")!.push({ rider_id: user.id, state: "affirmed" });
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

describe("fake backend ride rules", () => {
  async function affirmed() {
    const core = new FakeBackendCore();
    const rider = await signedIn(core);
    const call = (name: string, body: unknown) =>
      core.handle(req("POST", `/functions/v1/${name}`, { headers: rider.headers, body: json(body) }));
    return { core, ...rider, call };
  }

  it("answers a consent receipt once per id: the same body again, another body as a conflict", async () => {
    const { call, core, user } = await affirmed();
    const receipt = { receiptId: "r-1", action: "affirmed", locale: "en" };
    expect(await call("ride-sync/consent", receipt)).toMatchObject({ status: 200, json: { state: "affirmed" } });
    expect(await call("ride-sync/consent", receipt)).toMatchObject({ status: 200, json: { state: "affirmed" } });
    expect(await call("ride-sync/consent", { ...receipt, action: "withdrawn" })).toMatchObject({
      status: 409,
      json: { error: { code: "idempotency_conflict" } },
    });
    expect(core.consentOf(user.id)).toBe("affirmed");
  });

  it("gates ride rows and files on consent and attestation, and pages rides by start and id with their FTP", async () => {
    const { call, core, user, headers } = await affirmed();
    const insert = (table: string, row: unknown) => core.handle(req("POST", `/rest/v1/${table}`, { headers, body: json(row) }));
    const file = `/storage/v1/object/ride-files/${user.id}/r1.fit`;
    const bytes = new Uint8Array([7, 7]);
    const digest = createHash("sha256").update(bytes).digest("hex");
    const ride = (id: string, started: string) => ({ id, rider_id: user.id, ftp_record_id: "f1", started_at: started, file_byte_count: 2, file_sha256: digest });
    expect((await insert("ftp_records", { id: "f1", rider_id: user.id, watts: 250 })).status).toBe(201);
    expect(await insert("rides", ride("r1", "2026-01-01T00:00:00Z"))).toMatchObject({ status: 403, json: { code: "42501" } });
    expect(await core.handle(req("POST", file, { headers, body: bytes }))).toMatchObject({ json: { statusCode: "403" } });
    expect(await call("ride-sync/attest", { rideId: "r1", byteCount: 2, sha256: digest })).toMatchObject({ json: { error: { code: "object_not_found" } } });
    await call("ride-sync/consent", { receiptId: "r-2", action: "affirmed" });
    expect((await core.handle(req("POST", file, { headers, body: bytes }))).status).toBe(200);
    expect(await insert("rides", ride("r1", "2026-01-01T00:00:00Z"))).toMatchObject({ status: 400, json: { code: "23514" } });
    expect(await call("ride-sync/attest", { rideId: "r1", byteCount: 2, sha256: digest })).toMatchObject({ json: { outcome: "completed" } });
    expect(await call("ride-sync/attest", { rideId: "r1", byteCount: 2, sha256: digest })).toMatchObject({ json: { outcome: "no_change" } });
    expect((await insert("rides", ride("r1", "2026-01-01T00:00:00Z"))).status).toBe(201);
    core.tables.get("rides")!.push({ ...ride("r0", "2026-01-01T00:00:00+00:00") }, { ...ride("r2", "2025-12-31T00:00:00+00:00") });
    const query = new URLSearchParams({
      select: "id,started_at,ftp_records!inner(watts,rider_id)",
      or: "(started_at.lt.2026-01-01T00:00:00+00:00,and(started_at.eq.2026-01-01T00:00:00+00:00,id.lt.r1))",
      order: "started_at.desc,id.desc",
    }).toString();
    expect(await core.handle(req("GET", "/rest/v1/rides", { headers, query }))).toMatchObject({
      status: 200,
      json: [
        { id: "r0", started_at: "2026-01-01T00:00:00+00:00", ftp_records: { watts: 250, rider_id: user.id } },
        { id: "r2", started_at: "2025-12-31T00:00:00+00:00", ftp_records: { watts: 250, rider_id: user.id } },
      ],
    });
    expect(core.tables.get("rides")![0]!.started_at).toBe("2026-01-01T00:00:00+00:00");
  });
});
