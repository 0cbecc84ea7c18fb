// @vitest-environment node
import { describe, expect, it } from "vitest";
import { sha256Text } from "@corvanta/domain";
import { checkCoachAccess } from "@corvanta/mobile/coach";
import { checkGenerationAccess, functionCaller, generateWorkout } from "@corvanta/mobile/generated";
import { createVirtualTime, FakeHost } from "@corvanta/test-support";
import { bytesToBase64 } from "@corvanta/domain";
import { createClient } from "./client";
import type { TransportPorts } from "./ports";

const ORIGIN = "https://abcdefghijkl.backend.test";
const REQUEST = "45 minutes in zone 2 with three one-minute intervals";
const DESIGN = {
  name: "Zone 2",
  description: "",
  segments: [{ durationSeconds: 2_700, startFtpPercent: 65, endFtpPercent: 65 }],
  timedInstructions: [],
};

const json = (status: number, value: unknown, headers: Record<string, string> = {}) => ({
  status,
  headers: { "content-type": "application/json", ...headers },
  body: bytesToBase64(new TextEncoder().encode(JSON.stringify(value))),
});

function rig(answer: (path: string) => unknown) {
  let n = 0;
  const host = new FakeHost().answer("cancel_call", null);
  host.respond("rider_call", (args) =>
    answer((args as { request: { path: string } }).request.path),
  );
  const ports: TransportPorts = {
    invoke: host.invoke,
    channel: () => ({ onmessage: () => undefined, close: () => undefined }),
    randomUUID: () => `00000000-0000-4000-8000-00000000000${++n}`,
  };
  const time = createVirtualTime();
  const client = createClient(ORIGIN, "sb_publishable_test_key", {}, ports);
  return { host, time, call: functionCaller(client, time.timers) };
}
const options = { newId: () => "0190a000-0000-7000-8000-000000000001", sha256: sha256Text };

describe("AI functions through the host", () => {
  it("sends the design request to its function and builds the answer", async () => {
    const { host, call } = rig(() => json(200, { workout: DESIGN }));
    const result = await generateWorkout(call, REQUEST, options);
    expect(result.ok && result.workout.durationSeconds).toBe(2_700);
    const [sent] = host.callsOf("rider_call") as unknown as {
      args: { request: { method: string; path: string; body: string } };
    }[];
    expect(sent!.args.request.method).toBe("POST");
    expect(sent!.args.request.path).toBe("/functions/v1/generate-workout");
    expect(JSON.parse(atob(sent!.args.request.body))).toEqual({
      request: REQUEST,
      noticeVersion: "workout-generation-v1",
    });
  });

  it.each([
    [
      json(429, { error: { code: "rate_limited" } }, { "retry-after": "7200" }),
      { kind: "limit", retryAfterSeconds: 7200 },
    ],
    [json(429, { error: { code: "budget_exhausted" } }), { kind: "budget" }],
    [json(422, { error: { code: "out_of_scope" } }), { kind: "scope" }],
    [json(403, { error: { code: "forbidden" } }), { kind: "not_enabled" }],
    [json(500, "oops"), { kind: "unavailable" }],
  ])("maps the error answer %#", async (answer, failure) => {
    const { call } = rig(() => answer);
    expect(await generateWorkout(call, REQUEST, options)).toEqual({ ok: false, failure });
  });

  it("answers no_answer and cancels the host call when the deadline passes", async () => {
    const { host, time, call } = rig(() => new Promise(() => undefined));
    const pending = generateWorkout(call, REQUEST, options);
    await time.advance(124_999);
    expect(host.callsOf("cancel_call")).toEqual([]);
    await time.advance(1);
    expect(await pending).toEqual({ ok: false, failure: { kind: "no_answer" } });
    expect(host.callsOf("cancel_call")).toHaveLength(1);
  });

  it("answers no_answer and cancels the host call when the caller aborts", async () => {
    const { host, time, call } = rig(() => new Promise(() => undefined));
    const controller = new AbortController();
    const pending = checkCoachAccess(call, { signal: controller.signal });
    await time.settle();
    controller.abort();
    expect(await pending).toBeNull();
    expect(host.callsOf("cancel_call")).toHaveLength(1);
  });

  it("reads the access answers", async () => {
    const { call } = rig((path) =>
      json(200, { enabled: path.endsWith("/generate-workout/access") }),
    );
    expect([await checkGenerationAccess(call), await checkCoachAccess(call)]).toEqual([
      true,
      false,
    ]);
  });
});
