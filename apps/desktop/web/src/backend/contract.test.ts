// @vitest-environment node
import { readFileSync, writeFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { sha256Bytes } from "@corvanta/domain";
import { createSupabaseRideSyncRemote } from "@corvanta/mobile/backend";
import { authClientOptions, memoryStorage } from "@corvanta/mobile/auth";
import { FAKE_PUBLISHABLE_KEY, FakeBackendCore, FakeHost } from "@corvanta/test-support";
import { base64ToBytes, bytesToBase64 } from "../base64";
import { createClient } from "./client";
import type { TransportPorts } from "./ports";

const FIXTURE = new URL("../../../../../test-support/scenarios/backend-requests.json", import.meta.url);
const URL_ = "https://testproject.supabase.co";
const USER = "5b0c1a52-6a5e-4c7a-9d3f-1f2e3d4c5b6a";
const RIDE = "0190a000-0000-7000-8000-00000000000a";
const FTP = "0190a000-0000-7000-8000-00000000000b";
const WORKOUT = "0190a000-0000-7000-8000-00000000000c";
const FIT = `${USER}/${RIDE}.fit`;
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
      const request = args.request as { method: string; path: string; query: string; headers: Record<string, string>; body: string | null };
      requests.push({ ...request, body: request.body === null ? null : new TextDecoder().decode(base64ToBytes(request.body)) });
      const answer = await core.handle({ ...request, body: request.body === null ? null : base64ToBytes(request.body) });
      const bytes = answer.bytes ?? (answer.json === undefined ? new Uint8Array() : new TextEncoder().encode(JSON.stringify(answer.json)));
      return { body: bytesToBase64(bytes), headers: { "content-type": answer.bytes ? "application/octet-stream" : "application/json", ...answer.headers }, status: answer.status };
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
  const core = new FakeBackendCore();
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
  await step("ftp insert", () => remote.insertFtp({ id: FTP, rider_id: USER, watts: 250, effective_at: "2026-01-02T03:04:05.000Z", source: "manual", reason: "update" }));
  await step("ftp duplicate", () => remote.insertFtp({ id: FTP, rider_id: USER, watts: 250, effective_at: "2026-01-02T03:04:05.000Z", source: "manual", reason: "update" }));
  await step("fit upload", () => remote.uploadFit(FIT, fitBytes));
  await step("attest", () => remote.attest({ rideId: RIDE, byteCount: fitBytes.length, sha256: sha256Bytes(fitBytes) }));
  await step("ride lookup with probe", () => remote.rideExists(RIDE, { confirmAbsence: true }));
  await step("workout insert", () => remote.insertWorkout({ id: WORKOUT, rider_id: USER }));
  await step("workout hide", () => remote.hideWorkout(WORKOUT, "2026-01-03T00:00:00.000Z"));
  await step("workouts", () => remote.listWorkouts());
  await step("ride insert", () => remote.insertRide({ id: RIDE, rider_id: USER, ftp_record_id: FTP, rider_workout_id: WORKOUT }));
  await step("workout delete", () => remote.deleteWorkout(WORKOUT));
  await step("consent record", () => remote.recordConsent({ action: "affirmed" }));
  await step("consent read", () => remote.readConsent());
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
