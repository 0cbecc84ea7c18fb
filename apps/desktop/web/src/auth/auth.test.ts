// @vitest-environment node
import { describe, expect, it } from "vitest";
import { FakeHost } from "@corvanta/test-support";
import { erasePhone } from "./nativeAuthStore";
import { createProviders, type KeyTarget } from "./providers";

const ID = "0190a000-0000-7000-8000-000000000001";

function keyTarget() {
  const listeners = new Set<(event: { key: string }) => void>();
  const target: KeyTarget = {
    addEventListener: (_type, listener) => listeners.add(listener),
    removeEventListener: (_type, listener) => listeners.delete(listener),
  };
  return { target, press: (key: string) => [...listeners].forEach((l) => l({ key })), listeners };
}

describe("providers", () => {
  it.each([
    ["a session", { kind: "session", access_token: "a", refresh_token: "r" }, { kind: "session", access_token: "a", refresh_token: "r" }],
    ["cancelled", { kind: "cancelled" }, { kind: "cancelled" }],
    ["unavailable", { kind: "unavailable" }, { kind: "unavailable" }],
    ["an odd reply", { kind: "session", access_token: 1 }, { kind: "failed" }],
  ])("passes on %s", async (_name, reply, result) => {
    const host = new FakeHost().answer("provider_sign_in", reply);
    const keys = keyTarget();
    const { google } = createProviders({ invoke: host.invoke, randomUUID: () => ID }, keys.target);
    expect(await google.request(new AbortController().signal)).toEqual(result);
    expect(host.calls).toEqual([{ command: "provider_sign_in", args: { id: ID, provider: "google" } }]);
    expect(keys.listeners.size).toBe(0);
  });

  it("Escape cancels the call by its id; a rejection is failed, or cancelled once aborted", async () => {
    let settle: (reply: unknown) => void = () => undefined;
    const host = new FakeHost()
      .respond("provider_sign_in", () => new Promise((resolve) => (settle = resolve)))
      .answer("cancel_call", null);
    const keys = keyTarget();
    const { apple } = createProviders({ invoke: host.invoke, randomUUID: () => ID }, keys.target);
    const pending = apple.request(new AbortController().signal);
    keys.press("Enter");
    keys.press("Escape");
    settle({ kind: "cancelled" });
    expect(await pending).toEqual({ kind: "cancelled" });
    expect(host.callsOf("cancel_call").map((call) => call.args)).toEqual([{ id: ID }]);

    host.reject("provider_sign_in", "network");
    expect(await apple.request(new AbortController().signal)).toEqual({ kind: "failed" });
    const aborted = new AbortController();
    const late = apple.request(aborted.signal);
    aborted.abort();
    expect(await late).toEqual({ kind: "cancelled" });
    aborted.abort();
    expect(await apple.request(aborted.signal)).toEqual({ kind: "cancelled" });
  });
});

describe("erasePhone", () => {
  it.each([
    [true, true, false, true],
    [false, true, false, false],
    [true, false, false, false],
    [true, true, true, true],
  ])("share cleared %s, data erased %s, release fails %s → %s", async (cleared, erased, releaseFails, result) => {
    const order: string[] = [];
    const done = await erasePhone({
      releaseRideSession: async () => {
        order.push("release");
        if (releaseFails) throw new Error("busy");
      },
      resetCockpit: () => order.push("reset"),
      clearBackupShare: () => (order.push("share"), cleared),
      eraseRiderData: async () => (order.push("erase"), erased),
    });
    expect(done).toBe(result);
    expect(order).toEqual(["release", "reset", "share", "erase"]);
  });
});
