// @vitest-environment node
import { describe, expect, it } from "vitest";
import { FakeHost } from "@corvanta/test-support";
import { desktopFetch } from "./desktopFetch";
import type { TransportPorts } from "./ports";

const ORIGIN = "https://abcdefghijkl.backend.test";

function portsOf(host: FakeHost): TransportPorts {
  let n = 0;
  return {
    invoke: host.invoke,
    channel: () => ({ onmessage: () => undefined, close: () => undefined }),
    randomUUID: () => `00000000-0000-4000-8000-00000000000${++n}`,
  };
}

const reply = (status: number, body = "aGk=", headers: Record<string, string> = {}) => ({ body, headers, status });

describe("desktopFetch", () => {
  it("sends one rider_call with the request's path, query, lower-case headers and base64 body", async () => {
    const host = new FakeHost().answer("rider_call", reply(201, "eyJhIjoxfQ==", { "content-type": "application/json" }));
    const fetch = desktopFetch(ORIGIN, portsOf(host));
    const response = await fetch(`${ORIGIN}/rest/v1/rides?select=*&id=eq.1`, {
      method: "POST",
      headers: { Prefer: "return=minimal", "Content-Type": "application/json" },
      body: new Uint8Array([0, 1, 255]),
    });
    expect(host.calls).toEqual([
      {
        command: "rider_call",
        args: {
          id: "00000000-0000-4000-8000-000000000001",
          request: {
            method: "POST",
            path: "/rest/v1/rides",
            query: "select=*&id=eq.1",
            headers: { prefer: "return=minimal", "content-type": "application/json" },
            body: "AAH/",
          },
        },
      },
    ]);
    expect(response.status).toBe(201);
    expect(response.headers.get("content-type")).toBe("application/json");
    expect(await response.json()).toEqual({ a: 1 });
  });

  it("refuses another origin before sending anything", async () => {
    const host = new FakeHost().answer("rider_call", reply(200));
    const fetch = desktopFetch(ORIGIN, portsOf(host));
    for (const url of ["https://elsewhere.test/auth/v1/user", `${ORIGIN}:444/auth/v1/user`, "http://abcdefghijkl.backend.test/x"]) {
      await expect(fetch(url)).rejects.toThrow(new TypeError("Unexpected destination"));
    }
    expect(host.calls).toEqual([]);
  });

  it.each([
    ["204 with a body", "GET", 204, "aGk=", null],
    ["205", "POST", 205, "aGk=", null],
    ["304", "GET", 304, "aGk=", null],
    ["HEAD", "HEAD", 200, "aGk=", null],
    ["200", "GET", 200, "aGk=", "hi"],
    ["200 empty", "GET", 200, "", ""],
  ] as const)("answer body for %s", async (_name, method, status, body, text) => {
    const host = new FakeHost().answer("rider_call", reply(status, body));
    const response = await desktopFetch(ORIGIN, portsOf(host))(`${ORIGIN}/auth/v1/user`, { method });
    expect(response.status).toBe(status);
    if (text === null) expect(response.body).toBeNull();
    else expect(await response.text()).toBe(text);
  });

  it.each([
    ["a command error", (host: FakeHost) => host.reject("rider_call", "network")],
    ["a credential error", (host: FakeHost) => host.reject("rider_call", "credential")],
    ["an unreadable body", (host: FakeHost) => host.answer("rider_call", reply(200, "not base64"))],
    ["a status the platform refuses", (host: FakeHost) => host.answer("rider_call", reply(99))],
    ["a malformed reply", (host: FakeHost) => host.answer("rider_call", { status: "200" })],
  ])("turns %s into a network failure without its text", async (_name, script) => {
    const host = new FakeHost();
    script(host);
    const failure = await desktopFetch(ORIGIN, portsOf(host))(`${ORIGIN}/auth/v1/user`).catch((e: unknown) => e);
    expect(failure).toEqual(new TypeError("Network request failed"));
    expect(String((failure as Error).cause)).not.toMatch(/network|credential/);
  });

  it("keeps the abort reason before, during and after the call, cancelling a sent call by its id", async () => {
    const host = new FakeHost().answer("cancel_call", null);
    const fetch = desktopFetch(ORIGIN, portsOf(host));
    const before = new AbortController();
    before.abort(new Error("left"));
    await expect(fetch(`${ORIGIN}/auth/v1/user`, { signal: before.signal })).rejects.toThrow("left");
    expect(host.calls).toEqual([]);

    let release: (value: unknown) => void = () => undefined;
    host.respond("rider_call", () => new Promise((resolve) => (release = resolve)));
    const during = new AbortController();
    const pending = fetch(`${ORIGIN}/auth/v1/user`, { signal: during.signal });
    await Promise.resolve();
    await new Promise((resolve) => setTimeout(resolve, 0));
    during.abort();
    release(reply(200));
    const failure = await pending.catch((e: unknown) => e);
    expect((failure as DOMException).name).toBe("AbortError");
    const [call, cancel] = host.calls;
    expect(cancel).toEqual({ command: "cancel_call", args: { id: (call!.args as { id: string }).id } });

    host.answer("rider_call", reply(200)).reject("cancel_call", "invalid");
    const after = new AbortController();
    const response = await fetch(`${ORIGIN}/auth/v1/user`, { signal: after.signal });
    after.abort();
    expect(response.status).toBe(200);
    expect(host.callsOf("cancel_call")).toHaveLength(1);
  });

  it("keeps the abort reason when the call rejects after an abort", async () => {
    let fail: (reason: unknown) => void = () => undefined;
    const host = new FakeHost()
      .respond("rider_call", () => new Promise((_resolve, reject) => (fail = reject)))
      .reject("cancel_call", "busy");
    const controller = new AbortController();
    const pending = desktopFetch(ORIGIN, portsOf(host))(`${ORIGIN}/rest/v1/rides`, { signal: controller.signal });
    await new Promise((resolve) => setTimeout(resolve, 0));
    controller.abort(new Error("stop"));
    fail("cancelled");
    await expect(pending).rejects.toThrow("stop");
  });
});
