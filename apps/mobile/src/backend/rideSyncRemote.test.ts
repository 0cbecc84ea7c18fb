// @vitest-environment node
import { describe, expect, it } from "vitest";
import { sha256Bytes } from "@corvanta/domain";
import { createVirtualTime } from "@corvanta/test-support";
import { createSupabaseRideSyncRemote, PROBE_RIDE_ID } from "./rideSyncRemote";
import { scriptedClient, type ScriptedAnswer, type SeenRequest } from "./testing";
import type { RideSyncRemote } from "./types";

const RIDE = "0190a000-0000-7000-8000-00000000000a";
const ACCOUNT = "5b0c1a52-6a5e-4c7a-9d3f-1f2e3d4c5b6a";
const FIT = `${ACCOUNT}/${RIDE}.fit`;
const FTP = {
  id: "0190a000-0000-7000-8000-00000000000b",
  rider_id: ACCOUNT,
  watts: 250,
  effective_at: "2026-01-02T03:04:05.000Z",
  source: "manual",
  reason: "update",
} as const;

type Route = ScriptedAnswer | ((request: SeenRequest) => ScriptedAnswer);
const rest = (status: number, code: string) => ({ status, json: { code, message: code, details: null, hint: null } });
const fn = (status: number, code: string) => ({ status, json: { error: { code, message: code } } });
const storage = (statusCode: string, status = 400) => ({ status, json: { statusCode, error: "e", message: "m" } });
const PROBE_CURRENT = fn(404, "object_not_found");
const PROBE_GONE = fn(401, "unauthorized");

// Answers each "METHOD /path" with its routes in order (the last one repeats).
function remoteOver(routes: Record<string, Route[]>) {
  const used = new Map<string, number>();
  const { client, seen } = scriptedClient((request) => {
    const key = `${request.method} ${request.path}`;
    const list = routes[key];
    if (!list) return { status: 599, json: { message: `unscripted ${key}` } };
    const n = used.get(key) ?? 0;
    used.set(key, n + 1);
    const route = list[Math.min(n, list.length - 1)]!;
    return typeof route === "function" ? route(request) : route;
  });
  return { remote: createSupabaseRideSyncRemote(client, { sha256Bytes }), seen };
}

const T = "/rest/v1";
const ATTEST = "POST /functions/v1/ride-sync/attest";
const ok = <V>(value: V) => ({ ok: true, value });
const failed = (failure: string) => ({ ok: false, failure });

const cases: [string, (r: RideSyncRemote) => Promise<unknown>, Record<string, Route[]>, unknown][] = [
  ["rideExists finds the row", (r) => r.rideExists(RIDE), { [`GET ${T}/rides`]: [{ status: 200, json: [{ id: RIDE }] }] }, ok({ exists: true, row: { id: RIDE } })],
  ["rideExists without a row", (r) => r.rideExists(RIDE), { [`GET ${T}/rides`]: [{ status: 200, json: [] }] }, ok({ exists: false })],
  ["rideExists confirms absence", (r) => r.rideExists(RIDE, { confirmAbsence: true }), { [`GET ${T}/rides`]: [{ status: 200, json: [] }], [ATTEST]: [PROBE_CURRENT] }, ok({ exists: false })],
  ["rideExists absence with the session gone", (r) => r.rideExists(RIDE, { confirmAbsence: true }), { [`GET ${T}/rides`]: [{ status: 200, json: [] }], [ATTEST]: [PROBE_GONE] }, failed("session")],
  ["rideExists absence with an odd probe answer", (r) => r.rideExists(RIDE, { confirmAbsence: true }), { [`GET ${T}/rides`]: [{ status: 200, json: [] }], [ATTEST]: [{ status: 200, json: { outcome: "completed" } }] }, failed("transient")],
  ["a 401 table answer", (r) => r.rideExists(RIDE), { [`GET ${T}/rides`]: [rest(401, "PGRST301")] }, failed("session")],
  ["a 503 table answer", (r) => r.rideExists(RIDE), { [`GET ${T}/rides`]: [rest(503, "x")] }, failed("transient")],
  ["a 400 table answer", (r) => r.rideExists(RIDE), { [`GET ${T}/rides`]: [rest(400, "22P02")] }, failed("transient")],
  ["insertFtp", (r) => r.insertFtp(FTP), { [`POST ${T}/ftp_records`]: [{ status: 201 }] }, ok("inserted")],
  ["insertFtp of the same record", (r) => r.insertFtp(FTP), { [`POST ${T}/ftp_records`]: [rest(409, "23505")], [`GET ${T}/ftp_records`]: [{ status: 200, json: [{ watts: 250, effective_at: "2026-01-02T03:04:05+00:00" }] }] }, ok("duplicate")],
  ["insertFtp of another value", (r) => r.insertFtp(FTP), { [`POST ${T}/ftp_records`]: [rest(409, "23505")], [`GET ${T}/ftp_records`]: [{ status: 200, json: [{ watts: 251, effective_at: FTP.effective_at }] }] }, ok("conflict")],
  ["insertFtp conflict without a visible row", (r) => r.insertFtp(FTP), { [`POST ${T}/ftp_records`]: [rest(409, "23505")], [`GET ${T}/ftp_records`]: [{ status: 200, json: [] }], [ATTEST]: [PROBE_CURRENT] }, ok("conflict")],
  ["insertFtp conflict whose re-read fails", (r) => r.insertFtp(FTP), { [`POST ${T}/ftp_records`]: [rest(409, "23505")], [`GET ${T}/ftp_records`]: [rest(401, "x")] }, failed("transient")],
  ["insertFtp check violation", (r) => r.insertFtp(FTP), { [`POST ${T}/ftp_records`]: [rest(400, "23514")], [ATTEST]: [PROBE_GONE] }, failed("session")],
  ["insertFtp other error", (r) => r.insertFtp(FTP), { [`POST ${T}/ftp_records`]: [rest(400, "PGRST204")] }, failed("transient")],
  ["uploadFit", (r) => r.uploadFit(FIT, new Uint8Array([1])), { [`POST /storage/v1/object/ride-files/${FIT}`]: [{ status: 200, json: { Key: FIT } }] }, ok("stored")],
  ["uploadFit of an existing object", (r) => r.uploadFit(FIT, new Uint8Array([1])), { [`POST /storage/v1/object/ride-files/${FIT}`]: [storage("409")] }, ok("duplicate")],
  ["uploadFit refused", (r) => r.uploadFit(FIT, new Uint8Array([1])), { [`POST /storage/v1/object/ride-files/${FIT}`]: [storage("403")] }, ok("refused")],
  ["uploadFit without a session", (r) => r.uploadFit(FIT, new Uint8Array([1])), { [`POST /storage/v1/object/ride-files/${FIT}`]: [storage("401")] }, failed("session")],
  ["uploadFit on a server fault", (r) => r.uploadFit(FIT, new Uint8Array([1])), { [`POST /storage/v1/object/ride-files/${FIT}`]: [storage("500", 500)] }, failed("transient")],
  ["attest", (r) => r.attest({ rideId: RIDE, byteCount: 1, sha256: "a".repeat(64) }), { [ATTEST]: [{ status: 200, json: { outcome: "no_change" } }] }, ok("no_change")],
  ["attest with an odd outcome", (r) => r.attest({ rideId: RIDE, byteCount: 1, sha256: "a".repeat(64) }), { [ATTEST]: [{ status: 200, json: { outcome: "maybe" } }] }, failed("transient")],
  ["attest without consent", (r) => r.attest({ rideId: RIDE, byteCount: 1, sha256: "a".repeat(64) }), { [ATTEST]: [fn(403, "consent_required")] }, failed("consent")],
  ["attest conflict", (r) => r.attest({ rideId: RIDE, byteCount: 1, sha256: "a".repeat(64) }), { [ATTEST]: [fn(409, "object_conflict")] }, ok("object_conflict")],
  ["attest on a 401", (r) => r.attest({ rideId: RIDE, byteCount: 1, sha256: "a".repeat(64) }), { [ATTEST]: [fn(401, "object_conflict")] }, failed("session")],
  ["insertRide duplicate", (r) => r.insertRide({ id: RIDE }), { [`POST ${T}/rides`]: [rest(409, "23505")] }, ok("duplicate")],
  ["insertRide refused by policy", (r) => r.insertRide({ id: RIDE }), { [`POST ${T}/rides`]: [rest(403, "42501")], [ATTEST]: [PROBE_CURRENT] }, failed("consent")],
  ["insertRide foreign key", (r) => r.insertRide({ id: RIDE }), { [`POST ${T}/rides`]: [rest(409, "23503")], [ATTEST]: [PROBE_CURRENT] }, ok("rejected")],
  ["readConsent", (r) => r.readConsent(), { [`GET ${T}/ride_consents`]: [{ status: 200, json: [{ state: "withdrawn" }] }] }, ok("withdrawn")],
  ["readConsent without a row", (r) => r.readConsent(), { [`GET ${T}/ride_consents`]: [{ status: 200, json: [] }], [ATTEST]: [PROBE_CURRENT] }, ok("none")],
  ["readConsent without a row, session gone", (r) => r.readConsent(), { [`GET ${T}/ride_consents`]: [{ status: 200, json: [] }], [ATTEST]: [PROBE_GONE] }, failed("session")],
  ["recordConsent", (r) => r.recordConsent({ action: "affirmed" }), { ["POST /functions/v1/ride-sync/consent"]: [{ status: 200, json: { state: "affirmed" } }] }, ok({ state: "affirmed" })],
  ["recordConsent needs a new sign-in", (r) => r.recordConsent({}), { ["POST /functions/v1/ride-sync/consent"]: [fn(403, "forbidden")] }, ok("reauth")],
  ["recordConsent conflict", (r) => r.recordConsent({}), { ["POST /functions/v1/ride-sync/consent"]: [fn(409, "idempotency_conflict")] }, ok("conflict")],
  ["recordConsent unreadable error", (r) => r.recordConsent({}), { ["POST /functions/v1/ride-sync/consent"]: [{ status: 500 }] }, failed("transient")],
  ["insertWorkout duplicate", (r) => r.insertWorkout({ id: RIDE }), { [`POST ${T}/rider_workouts`]: [rest(409, "23505")], [`GET ${T}/rider_workouts`]: [{ status: 200, json: [{ id: RIDE, name: "x" }] }] }, ok({ kind: "duplicate", row: { id: RIDE, name: "x" } })],
  ["insertWorkout duplicate not visible", (r) => r.insertWorkout({ id: RIDE }), { [`POST ${T}/rider_workouts`]: [rest(409, "23505")], [`GET ${T}/rider_workouts`]: [{ status: 200, json: [] }], [ATTEST]: [PROBE_CURRENT] }, failed("transient")],
  ["insertWorkout refused", (r) => r.insertWorkout({ id: RIDE }), { [`POST ${T}/rider_workouts`]: [rest(403, "42501")], [ATTEST]: [PROBE_CURRENT] }, ok({ kind: "rejected" })],
  ["hideWorkout", (r) => r.hideWorkout(RIDE, FTP.effective_at), { [`PATCH ${T}/rider_workouts`]: [{ status: 200, json: [{ id: RIDE }] }] }, ok(undefined)],
  ["hideWorkout of nothing, session gone", (r) => r.hideWorkout(RIDE, FTP.effective_at), { [`PATCH ${T}/rider_workouts`]: [{ status: 200, json: [] }], [ATTEST]: [PROBE_GONE] }, failed("session")],
  ["deleteWorkout with rides", (r) => r.deleteWorkout(RIDE), { [`DELETE ${T}/rider_workouts`]: [rest(409, "23503")] }, ok("has_rides")],
  ["deleteWorkout of nothing", (r) => r.deleteWorkout(RIDE), { [`DELETE ${T}/rider_workouts`]: [{ status: 200, json: [] }], [ATTEST]: [PROBE_CURRENT] }, ok("deleted")],
  ["deleteRide", (r) => r.deleteRide(RIDE), { [`DELETE ${T}/rides`]: [{ status: 200, json: [{ id: RIDE }] }] }, ok("deleted")],
  ["deleteRide blocked", (r) => r.deleteRide(RIDE), { [`DELETE ${T}/rides`]: [rest(409, "23001")] }, ok("blocked")],
  ["deleteFit", (r) => r.deleteFit(FIT), { ["DELETE /storage/v1/object/ride-files"]: [{ status: 200, json: [] }] }, ok(undefined)],
  ["deleteFit of nothing", (r) => r.deleteFit(FIT), { ["DELETE /storage/v1/object/ride-files"]: [storage("404")] }, ok(undefined)],
  ["deleteFit without a session", (r) => r.deleteFit(FIT), { ["DELETE /storage/v1/object/ride-files"]: [storage("401")] }, failed("session")],
  ["storedFitSha", (r) => r.storedFitSha(FIT), { [`GET /storage/v1/object/ride-files/${FIT}`]: [{ status: 200, bytes: new Uint8Array([97, 98, 99]) }] }, ok("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")],
  ["storedFitSha of nothing", (r) => r.storedFitSha(FIT), { [`GET /storage/v1/object/ride-files/${FIT}`]: [storage("404")] }, ok(null)],
];

describe("RideSyncRemote outcomes", () => {
  it.each(cases)("%s", async (_name, operation, routes, expected) => {
    const { remote } = remoteOver(routes);
    expect(await operation(remote)).toEqual(expected);
  });

  it("probes with the reserved ride id and sends table calls on the api schema without retries", async () => {
    const { remote, seen } = remoteOver({ [`GET ${T}/rides`]: [rest(503, "x"), { status: 200, json: [] }], [ATTEST]: [PROBE_CURRENT] });
    expect(await remote.rideExists(RIDE, { confirmAbsence: true })).toEqual(failed("transient"));
    await remote.rideExists(RIDE, { confirmAbsence: true });
    expect(seen.map((r) => `${r.method} ${r.path}?${r.query}`)).toEqual([
      `GET ${T}/rides?select=*&id=eq.${RIDE}&limit=1`,
      `GET ${T}/rides?select=*&id=eq.${RIDE}&limit=1`,
      `POST /functions/v1/ride-sync/attest?`,
    ]);
    expect(seen[0]!.headers["accept-profile"]).toBe("api");
    expect(JSON.parse(seen[2]!.body!)).toEqual({ rideId: PROBE_RIDE_ID, byteCount: 1, sha256: "0".repeat(64) });
  });

  it("uploads raw bytes without overwriting", async () => {
    const { remote, seen } = remoteOver({ [`POST /storage/v1/object/ride-files/${FIT}`]: [{ status: 200, json: {} }] });
    await remote.uploadFit(FIT, new Uint8Array([104, 105]));
    expect(seen[0]!.headers["x-upsert"]).toBe("false");
    expect(seen[0]!.headers["content-type"]).toBe("application/octet-stream");
    expect(seen[0]!.body).toBe("hi");
  });
});

describe("listWorkouts", () => {
  const rows = (from: number, n: number) =>
    Array.from({ length: n }, (_, i) => ({ id: `w${String(from + i).padStart(4, "0")}` }));

  it.each([
    ["one short page", [rows(0, 3)], 3, 1],
    ["exactly 500 rows, then an empty page", [rows(0, 500), []], 500, 2],
    ["two pages", [rows(0, 500), rows(500, 20)], 520, 2],
  ])("%s", async (_name, pages, count, requests) => {
    const { remote, seen } = remoteOver({
      [`GET ${T}/rider_workouts`]: pages.map((json) => ({ status: 200, json })),
    });
    const result = await remote.listWorkouts();
    expect(result.ok && result.value.length).toBe(count);
    expect(seen).toHaveLength(requests);
    expect(seen[0]!.query).toBe("select=*&order=id.asc&limit=500");
    if (requests > 1) expect(seen[1]!.query).toBe("select=*&order=id.asc&limit=500&id=gt.w0499");
  });

  it("refuses a full page whose last row has no text id", async () => {
    const page = [...rows(0, 499), { id: 7 }];
    const { remote } = remoteOver({ [`GET ${T}/rider_workouts`]: [{ status: 200, json: page }] });
    expect(await remote.listWorkouts()).toEqual(failed("transient"));
  });

  it("gives every page the operation's signal, aborted at the deadline", async () => {
    const time = createVirtualTime();
    const signals: AbortSignal[] = [];
    let stall: () => void = () => undefined;
    const { client } = scriptedClient((request) => {
      signals.push(request.signal);
      if (signals.length === 1) return { status: 200, json: rows(0, 500) };
      return new Promise((resolve) => (stall = () => resolve({ status: 200, json: [] })));
    });
    const remote = createSupabaseRideSyncRemote(client, { sha256Bytes, timeoutMs: 1000, timers: time.timers });
    const pending = remote.listWorkouts();
    await time.settle();
    await time.advance(1000);
    expect(await pending).toEqual(failed("transient"));
    expect(signals).toHaveLength(2);
    expect(signals.every((signal) => signal.aborted)).toBe(true);
    stall();
  });
});

describe("late operations", () => {
  it("an operation past its deadline is transient and holds settled() until its call ends", async () => {
    const time = createVirtualTime();
    let finish: () => void = () => undefined;
    const { client } = scriptedClient(
      () => new Promise((resolve) => (finish = () => resolve({ status: 200, json: [{ state: "affirmed" }] }))),
    );
    const remote = createSupabaseRideSyncRemote(client, { sha256Bytes, timeoutMs: 5000, timers: time.timers });
    const other = createSupabaseRideSyncRemote(client, { sha256Bytes, timers: time.timers });
    const pending = remote.readConsent();
    await time.advance(5000);
    expect(await pending).toEqual(failed("transient"));
    const waiting = other.settled(200);
    await time.advance(200);
    expect(await waiting).toBe(false);
    const again = other.settled(200);
    finish();
    await time.settle();
    expect(await again).toBe(true);
  });
});
