import { describe, expect, it } from "vitest";
import {
  callFailureOf,
  checkGenerationAccess,
  generateWorkout,
  limitHours,
  type CallFunction,
  type FunctionReply,
} from "./calls";
import { sampleDesign, testSha256, workoutId } from "./testing";

const REQUEST = "45 minutes in zone 2 with three one-minute intervals";

function scripted(reply: FunctionReply | (() => FunctionReply)) {
  const calls: { name: string; body: unknown; timeoutMs: number }[] = [];
  const call: CallFunction = (name, body, { timeoutMs }) => {
    calls.push({ name, body, timeoutMs });
    return Promise.resolve(typeof reply === "function" ? reply() : reply);
  };
  return { call, calls };
}
const error = (status: number, code: string | null = null, retryAfter: string | null = null) =>
  ({ ok: false, status, code, retryAfter }) as const;
const options = { newId: () => workoutId(9), sha256: testSha256 };

describe("the AI call failures", () => {
  it.each([
    [error(422, "out_of_scope"), { kind: "scope" }],
    [error(422, "other"), { kind: "unavailable" }],
    [error(429, "budget_exhausted", "60"), { kind: "budget" }],
    [error(429, "rate_limited", "7200"), { kind: "limit", retryAfterSeconds: 7200 }],
    [error(429, null, "0"), { kind: "limit", retryAfterSeconds: null }],
    [error(429, null, "-5"), { kind: "limit", retryAfterSeconds: null }],
    [error(429, null, "soon"), { kind: "limit", retryAfterSeconds: null }],
    [error(429, null, "Infinity"), { kind: "limit", retryAfterSeconds: null }],
    [error(429), { kind: "limit", retryAfterSeconds: null }],
    [error(401, "budget_exhausted"), { kind: "session" }],
    [error(403), { kind: "not_enabled" }],
    [error(0), { kind: "no_answer" }],
    [error(504), { kind: "no_answer" }],
    [error(500), { kind: "unavailable" }],
    [error(400, "out_of_scope"), { kind: "unavailable" }],
  ])("%o is %o", (reply, expected) => {
    expect(callFailureOf(reply)).toEqual(expected);
  });

  it.each([
    [null, null],
    [1, 0],
    [3_599, 0],
    [3_600, 1],
    [3_601, 2],
    [7_200, 2],
  ])("a wait of %s s reads as %s h", (seconds, hours) => {
    expect(limitHours(seconds)).toBe(hours);
  });
});

describe("generateWorkout", () => {
  it("sends the request with the notice version and builds the answer with a new id", async () => {
    const { call, calls } = scripted({ ok: true, data: { workout: sampleDesign() } });
    const result = await generateWorkout(call, REQUEST, options);
    expect(calls).toEqual([
      {
        name: "generate-workout",
        body: { request: REQUEST, noticeVersion: "workout-generation-v1" },
        timeoutMs: 125_000,
      },
    ]);
    expect(result.ok && result.workout.id).toBe(workoutId(9));
  });

  it.each([
    ["a text out of scope", "Write me a poem about the sea"],
    ["a text over 500 characters", `${REQUEST} ${"x".repeat(500)}`],
  ])("fails %s with scope without calling", async (_, text) => {
    const { call, calls } = scripted({ ok: true, data: {} });
    expect(await generateWorkout(call, text, options)).toEqual({
      ok: false,
      failure: { kind: "scope" },
    });
    expect(calls).toEqual([]);
  });

  it.each([
    ["a design that does not build", { workout: sampleDesign({ name: "" }) }],
    ["no design", {}],
    ["an answer that is no object", "workout"],
  ])("answers unavailable for %s", async (_, data) => {
    const { call } = scripted({ ok: true, data });
    expect(await generateWorkout(call, REQUEST, options)).toEqual({
      ok: false,
      failure: { kind: "unavailable" },
    });
  });

  it("passes an error reply through the shared mapping and the given time", async () => {
    const { call, calls } = scripted(error(429, null, "7200"));
    const result = await generateWorkout(call, REQUEST, { ...options, timeoutMs: 5 });
    expect(result).toEqual({ ok: false, failure: { kind: "limit", retryAfterSeconds: 7200 } });
    expect(calls[0]?.timeoutMs).toBe(5);
  });
});

describe("checkGenerationAccess", () => {
  it.each([
    [{ ok: true, data: { enabled: true } }, true],
    [{ ok: true, data: { enabled: false } }, false],
    [{ ok: true, data: { enabled: "yes" } }, null],
    [{ ok: true, data: null }, null],
    [error(403), null],
    [error(0), null],
  ] as const)("%o gives %s", async (reply, expected) => {
    const { call, calls } = scripted(reply);
    expect(await checkGenerationAccess(call)).toBe(expected);
    expect(calls).toEqual([{ name: "generate-workout/access", body: {}, timeoutMs: 10_000 }]);
  });
});
