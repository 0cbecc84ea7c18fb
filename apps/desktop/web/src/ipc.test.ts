import { afterEach, describe, expect, it } from "vitest";

import { FakeHost } from "@corvanta/test-support";

import { Channel, installTransport, invoke, webViewTransport } from "./ipc";

afterEach(() => installTransport(null));

// A window with the host's bridge: it answers the probe and every call, through `host`.
function pageWithBridge(host: (text: string) => Promise<string>): Window {
  const page = new EventTarget() as unknown as Window;
  const answer = (type: string, detail: string) =>
    page.dispatchEvent(new CustomEvent(type, { detail }));
  page.addEventListener("corvanta:ipc-probe", () => answer("corvanta:ipc-present", ""));
  page.addEventListener("corvanta:ipc", (event) => {
    const call = JSON.parse(String((event as CustomEvent).detail)) as { id: number; text: string };
    void host(call.text).then((reply) =>
      answer("corvanta:ipc-reply", JSON.stringify({ id: call.id, reply })),
    );
  });
  return page;
}

describe("invoke", () => {
  it("passes the command and its argument object to the transport", async () => {
    const host = new FakeHost().answer("secret_read", "stored");
    installTransport(host);
    await expect(invoke("secret_read", { key: "session" })).resolves.toBe("stored");
    expect(host.calls).toEqual([{ command: "secret_read", args: { key: "session" } }]);
  });

  it("rejects with bare strings", async () => {
    installTransport({ invoke: () => Promise.reject(new Error("boom")) });
    await expect(invoke("local_store")).rejects.toBe("boom");
    installTransport(new FakeHost().reject("save_fit", "cancelled"));
    await expect(invoke("save_fit", { path: "x" })).rejects.toBe("cancelled");
  });

  it("rejects when there is no host", async () => {
    await expect(invoke("desktop_platform")).rejects.toBe("Corvanta host unavailable");
  });
});

describe("webViewTransport", () => {
  it("sends one JSON message per call and unwraps the host's envelope", async () => {
    const sent: string[] = [];
    const answers = [
      JSON.stringify({ ok: "macos" }),
      JSON.stringify({ err: "Command nope not found" }),
      '{"ok":null}',
    ];
    const transport = webViewTransport(
      pageWithBridge(async (text) => (sent.push(text), answers.shift()!)),
    )!;
    const channel = new Channel();
    await expect(transport.invoke("desktop_platform", {})).resolves.toBe("macos");
    await expect(transport.invoke("nope", {})).rejects.toBe("Command nope not found");
    await expect(transport.invoke("ble_open", { owner: "o", events: channel })).resolves.toBeNull();
    expect(sent.map((text) => JSON.parse(text))).toEqual([
      { cmd: "desktop_platform", args: {} },
      { cmd: "nope", args: {} },
      { cmd: "ble_open", args: { owner: "o", events: { $channel: channel.id } } },
    ]);
  });

  it("matches replies to their calls when they arrive out of order", async () => {
    const held: Array<() => void> = [];
    const transport = webViewTransport(
      pageWithBridge(
        (text) =>
          new Promise((resolve) =>
            held.push(() => resolve(JSON.stringify({ ok: JSON.parse(text).cmd }))),
          ),
      ),
    )!;
    const first = transport.invoke("first", {});
    const second = transport.invoke("second", {});
    held[1]!();
    held[0]!();
    await expect(Promise.all([first, second])).resolves.toEqual(["first", "second"]);
  });

  it("is absent outside the desktop host", () => {
    expect(webViewTransport(new EventTarget() as unknown as Window)).toBeNull();
  });
});

describe("Channel", () => {
  it("receives the host's messages in order until it is closed", () => {
    const seen: unknown[] = [];
    const channel = new Channel<{ n: number }>((message) => seen.push(message.n));
    const other = new Channel(() => seen.push("other"));
    window.__corvantaIpc!.deliver(channel.id, { n: 1 });
    window.__corvantaIpc!.deliver(channel.id, { n: 2 });
    window.__corvantaIpc!.deliver(other.id + 1000, { n: 9 });
    channel.close();
    window.__corvantaIpc!.deliver(channel.id, { n: 3 });
    expect(seen).toEqual([1, 2]);
    expect(other.id).not.toBe(channel.id);
  });
});
