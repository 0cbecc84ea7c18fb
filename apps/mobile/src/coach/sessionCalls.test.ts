import { describe, expect, it } from "vitest";
import type { BoundSession } from "../auth";
import type { CallFunction } from "../generated/calls";
import type { Partition } from "../rider/partition";
import { createSessionCoachCalls } from "./sessionCalls";

const A = "0194a000-0000-7000-8000-00000000a001";
const B = "0194a000-0000-7000-8000-00000000b002";
const SDP = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\n";
const RIDE_STATE = "Estado de la rodada: rodando. Transcurrido 1:00, restante 9:00, total 10:00.";

function setUp(
  options: { bound?: string | null; current?: boolean; session?: boolean; swap?: boolean } = {},
) {
  const names: string[] = [];
  const call: CallFunction = async (name) => {
    names.push(name);
    return { ok: true, data: name.endsWith("access") ? { enabled: true } : { answer: SDP } };
  };
  const session: BoundSession = {
    accountId: A,
    client: null as never,
    isCurrent: () => options.current ?? true,
  };
  let partition: Partition = {
    partitionId: A,
    account: {
      read: async () => {
        if (options.swap) partition = { ...partition };
        const bound = options.bound === undefined ? A : options.bound;
        return {
          ok: true,
          value: bound === null ? null : { accountId: bound, boundAt: "2026-01-01T00:00:00Z" },
        };
      },
    },
  } as never;
  const calls = createSessionCoachCalls({
    session: () => (options.session === false ? null : session),
    partition: () => partition,
    english: () => false,
    caller: () => call,
  });
  return { calls, names };
}

describe("the coach calls of the bound session", () => {
  it("goes out for a current session of the partition's account", async () => {
    const { calls, names } = setUp();
    const signal = new AbortController().signal;
    expect(await calls.checkAccess(signal)).toBe(true);
    expect(
      await calls.openSession({ offer: SDP, rideState: RIDE_STATE, history: [] }, signal),
    ).toEqual({ ok: true, answer: SDP });
    expect(names).toEqual(["coach-session/access", "coach-session"]);
  });

  it.each([
    ["no session", { session: false }],
    ["a session no longer current", { current: false }],
    ["a partition of another account", { bound: B }],
    ["an unbound partition", { bound: null }],
    ["a partition changed while checking", { swap: true }],
  ] as const)("answers session without a call for %s", async (_, options) => {
    const { calls, names } = setUp(options);
    const signal = new AbortController().signal;
    expect(await calls.checkAccess(signal)).toBeNull();
    expect(
      await calls.openSession({ offer: SDP, rideState: RIDE_STATE, history: [] }, signal),
    ).toEqual({
      ok: false,
      failure: { kind: "session" },
    });
    expect(await calls.speak("{}", null, signal)).toEqual({
      ok: false,
      failure: { kind: "session" },
    });
    expect(names).toEqual([]);
  });
});
