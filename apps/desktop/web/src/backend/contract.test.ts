// @vitest-environment node
import { readFileSync, writeFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { base64ToBytes, sha256Bytes } from "@corvanta/domain";
import { createSupabaseRideSyncRemote } from "@corvanta/mobile/backend";
import { authClientOptions, memoryStorage } from "@corvanta/mobile/auth";
import {
  FAKE_PUBLISHABLE_KEY,
  FakeBackendCore,
  FakeHost,
  riderCallReply,
  type RiderCallRequest,
} from "@corvanta/test-support";
import { downloadCatalogSession } from "@corvanta/mobile/catalog";
import { downloadBackup, listBackups, RIDE_CONSENT_POLICY, type BackupRide } from "@corvanta/mobile/sync";
import { createClient } from "./client";
import type { TransportPorts } from "./ports";

const FIXTURE = new URL("../../../../../test-support/scenarios/backend-requests.json", import.meta.url);
const URL_ = "https://testproject.supabase.co";
const USER = "5b0c1a52-6a5e-4c7a-9d3f-1f2e3d4c5b6a";
const RIDE = "0190a000-0000-7000-8000-00000000000a";
const FTP = "0190a000-0000-7000-8000-00000000000b";
const WORKOUT = "0190a000-0000-7000-8000-00000000000c";
const FIT = `${USER}/${RIDE}.fit`;
const RECEIPT = "0190a000-0000-7000-8000-00000000000d";
const CATALOG_VERSION = "0190a000-0000-7000-8000-00000000000e";
const CATALOG_ROW = {
  workout_version_id: CATALOG_VERSION,
  content_schema_version: 1,
  segments: [{ startTick: 0, durationSeconds: 600, startFtpPercent: 50, endFtpPercent: 50 }],
  timed_instructions: null,
  ftp_assessment_protocol: null,
  content_hash: "a".repeat(64),
  interval_data: [],
};
const TOPIC = `corvanta-lobby-${"cd".repeat(32)}`;

interface Recorded {
  readonly name: string;
  readonly method: string;
  readonly path: string;
  readonly query: string;
  readonly headers: Record<string, string>;
  readonly body: string | null;
}

// The web side's calls answered in-process by the fake's core, recorded as the host receives them.
function recordingHost(core: FakeBackendCore) {
  const requests: (Omit<Recorded, "name"> & { name?: string })[] = [];
  const frames: string[] = [];
  const host = new FakeHost()
    .respond("rider_call", async (args) => {
      const request = args.request as RiderCallRequest;
      requests.push({ ...request, body: request.body === null ? null : new TextDecoder().decode(base64ToBytes(request.body)) });
      return riderCallReply(core, request);
    })
    .answer("cancel_call", null)
    .answer("lobby_close", null);
  let channel: ((message: unknown) => void) | null = null;
  host.respond("lobby_open", () => {
    queueMicrotask(() => channel?.({ kind: "open" }));
    return null;
  });
  host.respond("lobby_send", (args) => {
    const text = String(args.data);
    frames.push(text);
    const frame = JSON.parse(text) as { topic: string; ref: string; join_ref?: string };
    queueMicrotask(() =>
      channel?.({ kind: "message", data: JSON.stringify({ topic: frame.topic, event: "phx_reply", payload: { status: "ok", response: {} }, ref: frame.ref, join_ref: frame.join_ref ?? null }) }),
    );
    return null;
  });
  let n = 0;
  const ports: TransportPorts = {
    invoke: host.invoke,
    channel: (onmessage) => {
      channel = onmessage;
      return { onmessage: onmessage as (message: never) => void, close: () => undefined };
    },
    randomUUID: () => `00000000-0000-4000-8000-${String(++n).padStart(12, "0")}`,
  };
  return { requests, frames, ports };
}

// Tokens and codes differ between runs: they become the placeholders the host tests fill in.
function placeholders(core: FakeBackendCore, text: string): string {
  let out = text;
  for (const token of core.issued.access) out = out.split(token).join("{{access_handle}}");
  for (const token of core.issued.refresh) out = out.split(token).join("{{refresh_handle}}");
  for (const mail of core.mailbox) out = out.split(`"${mail.code}"`).join('"{{code}}"');
  out = out.replace(/"x-client-info": "[^"]*"/gu, '"x-client-info": "{{client_info}}"');
  return out;
}

async function record() {
  const core = new FakeBackendCore({ catalog: [CATALOG_ROW] });
  core.addUser("rider@example.com", "long password", { id: USER });
  const { requests, frames, ports } = recordingHost(core);
  const names: string[] = [];
  const step = async (name: string, run: () => Promise<unknown>) => {
    const before = requests.length;
    await run();
    for (let i = before; i < requests.length; i++) names[i] = name;
  };
  const client = createClient(URL_, FAKE_PUBLISHABLE_KEY, authClientOptions(memoryStorage(), "corvanta.auth.production.session.0"), ports);
  const remote = createSupabaseRideSyncRemote(client, { sha256Bytes });
  const fitBytes = new TextEncoder().encode("FIT bytes");
  core.mailbox.push({ email: "rider@example.com", code: "{{code}}", purpose: "recovery" });

  await step("password sign-in", () => client.auth.signInWithPassword({ email: "rider@example.com", password: "long password" }));
  await step("user", () => client.auth.getUser());
  await step("refresh", () => client.auth.refreshSession());
  await step("consent record", () =>
    remote.recordConsent({ receiptId: RECEIPT, action: "affirmed", policyVersion: RIDE_CONSENT_POLICY, locale: "en", clientRelease: "1.15.1", platform: "macos" }),
  );
  await step("ftp insert", () => remote.insertFtp({ id: FTP, rider_id: USER, watts: 250, effective_at: "2026-01-02T03:04:05.000Z", source: "manual", reason: "update" }));
  await step("ftp duplicate", () => remote.insertFtp({ id: FTP, rider_id: USER, watts: 250, effective_at: "2026-01-02T03:04:05.000Z", source: "manual", reason: "update" }));
  await step("fit upload", () => remote.uploadFit(FIT, fitBytes));
  await step("attest", () => remote.attest({ rideId: RIDE, byteCount: fitBytes.length, sha256: sha256Bytes(fitBytes) }));
  await step("ride lookup with probe", () => remote.rideExists(RIDE, { confirmAbsence: true }));
  await step("workout insert", () => remote.insertWorkout({ id: WORKOUT, rider_id: USER }));
  await step("workout hide", () => remote.hideWorkout(WORKOUT, "2026-01-03T00:00:00.000Z"));
  await step("workouts", () => remote.listWorkouts());
  const fitFields = { file_byte_count: fitBytes.length, file_sha256: sha256Bytes(fitBytes) };
  const summary = { started_at: "2026-01-02T03:04:05.000Z", active_seconds: 3600, outcome: "completed", average_watts: 180, normalized_watts: 190, tss: 60 };
  await step("ride insert", () => remote.insertRide({ id: RIDE, rider_id: USER, ftp_record_id: FTP, rider_workout_id: WORKOUT, ...summary, ...fitFields }));
  await step("workout delete", () => remote.deleteWorkout(WORKOUT));
  await step("consent read", () => remote.readConsent());
  const bound = { accountId: USER, client, isCurrent: () => true };
  const signal = new AbortController().signal;
  await step("catalog session", () => downloadCatalogSession(client, CATALOG_VERSION));
  const shown: { first?: BackupRide } = {};
  await step("backups page", async () => {
    const page = await listBackups(bound, null, signal);
    if (page.ok) shown.first = page.value.rides[0];
  });
  const first = shown.first;
  if (!first) throw new Error("the backups page shows no ride");
  await step("backups page after a cursor", () => listBackups(bound, first, signal));
  await step("backup download", () => downloadBackup(bound, first, signal));
  await step("fit digest", () => remote.storedFitSha(FIT));
  await step("fit delete", () => remote.deleteFit(FIT));
  await step("ride delete", () => remote.deleteRide(RIDE));
  await step("password update", () => client.auth.updateUser({ password: "second password" }));

  const channel = client.channel(TOPIC, { config: { private: true, presence: { enabled: true, key: "" } } });
  await new Promise<void>((resolve) => channel.subscribe((status) => status === "SUBSCRIBED" && resolve()));
  await channel.track({ ready: true });
  await channel.untrack();
  client.realtime.sendHeartbeat();
  await new Promise((resolve) => setTimeout(resolve, 10));
  await client.removeChannel(channel);

  await step("account delete", () => client.functions.invoke("ride-sync/account-delete", { body: {} }));
  await step("sign-out", () => client.auth.signOut({ scope: "local" }));
  const mail = createClient(URL_, FAKE_PUBLISHABLE_KEY, authClientOptions(memoryStorage(), "corvanta.auth.production.mail"), ports);
  await step("sign-up", () => mail.auth.signUp({ email: "new@example.com", password: "long password" }));
  await step("resend", () => mail.auth.resend({ type: "signup", email: "new@example.com" }));
  await step("recover", () => mail.auth.resetPasswordForEmail("rider@example.com"));
  await step("verify", () => mail.auth.verifyOtp({ email: "rider@example.com", token: "123456", type: "recovery" }));

  const recorded = requests.map((request, i) => ({ name: names[i] ?? "realtime", ...request }));
  const text = placeholders(core, JSON.stringify({ requests: recorded, frames: frames.map((frame) => JSON.parse(frame) as unknown) }, null, 2));
  return `${text}\n`;
}

describe("backend request contract", () => {
  it("every request and lobby frame the web side sends matches the recorded fixture", async () => {
    const text = await record();
    if (process.env.UPDATE_FIXTURES === "1") writeFileSync(FIXTURE, text);
    expect(JSON.parse(text)).toEqual(JSON.parse(readFileSync(FIXTURE, "utf8")));
  });
});
