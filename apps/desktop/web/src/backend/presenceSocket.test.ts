// @vitest-environment node
import { describe, expect, it } from "vitest";
import { FakeHost } from "@corvanta/test-support";
import { createPresenceSocketClass } from "./presenceSocket";
import type { HostChannel, TransportPorts } from "./ports";

const ID = "0190a000-0000-7000-8000-000000000001";

function rig(host: FakeHost) {
  const channels: HostChannel[] = [];
  const ports: TransportPorts = {
    invoke: host.invoke,
    channel: (onmessage) => {
      const channel = { onmessage: onmessage as (message: never) => void, close: () => undefined };
      channels.push(channel);
      return channel;
    },
    randomUUID: () => ID,
  };
  const Socket = createPresenceSocketClass(ports);
  const socket = new Socket("wss://ignored.test/realtime/v1/websocket");
  const events: string[] = [];
  for (const kind of ["open", "message", "error", "close"] as const) {
    socket[`on${kind}`] = (event) => events.push(`on${kind}${event instanceof MessageEvent ? `:${String(event.data)}` : ""}`);
    socket.addEventListener(kind, () => events.push(kind));
  }
  const emit = (message: unknown) => (channels[0]!.onmessage as (m: unknown) => void)(message);
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return { socket, events, emit, settle, host };
}

const openHost = () => new FakeHost().answer("lobby_open", null).answer("lobby_send", null).answer("lobby_close", null);

describe("PresenceSocket", () => {
  it("opens, relays text frames, sends in call order and closes once", async () => {
    const { socket, events, emit, settle, host } = rig(openHost());
    expect(socket.readyState).toBe(0);
    expect(() => socket.send("early")).toThrow("Invalid presence frame");
    emit({ kind: "open" });
    expect(socket.readyState).toBe(1);
    emit({ kind: "message", data: '{"event":"phx_reply"}' });
    emit({ kind: "unknown" });
    expect(() => socket.send(new Uint8Array([1]))).toThrow("Invalid presence frame");
    socket.send("a");
    socket.send("b");
    socket.close();
    socket.close();
    expect(socket.readyState).toBe(2);
    emit({ kind: "message", data: "late" });
    await settle();
    emit({ kind: "closed" });
    expect(socket.readyState).toBe(3);
    expect(events).toEqual(["onopen", "open", 'onmessage:{"event":"phx_reply"}', "message", "onclose", "close"]);
    expect(host.calls.map((call) => [call.command, call.args.data])).toEqual([
      ["lobby_open", undefined],
      ["lobby_send", "a"],
      ["lobby_send", "b"],
      ["lobby_close", undefined],
    ]);
    expect(host.calls[0]!.args.id).toBe(ID);
  });

  it("closes when the host ends the connection", async () => {
    const { socket, events, emit } = rig(openHost());
    emit({ kind: "open" });
    emit({ kind: "closed" });
    emit({ kind: "open" });
    expect(socket.readyState).toBe(3);
    expect(events).toEqual(["onopen", "open", "onclose", "close"]);
  });

  it.each([
    ["lobby_open", (host: FakeHost) => host.reject("lobby_open", "busy"), false],
    ["lobby_send", (host: FakeHost) => host.rejectOnce("lobby_send", "invalid"), true],
  ])("a rejected %s fires error then close and still closes the native connection", async (_name, script, open) => {
    const host = openHost();
    script(host);
    const { socket, events, emit, settle } = rig(host);
    if (open) {
      emit({ kind: "open" });
      socket.send("refused");
      socket.send("queued after it");
    }
    await settle();
    expect(socket.readyState).toBe(3);
    expect(events.filter((e) => !e.includes("open"))).toEqual(["onerror", "error", "onclose", "close"]);
    expect(() => socket.send("later")).toThrow("Invalid presence frame");
    expect(host.calls.map((call) => call.command)).toEqual(
      open ? ["lobby_open", "lobby_send", "lobby_close"] : ["lobby_open", "lobby_close"],
    );
  });

  it("a failing lobby_close still finishes the close", async () => {
    const { socket, events, settle } = rig(openHost().reject("lobby_close", "busy"));
    socket.close();
    await settle();
    expect(socket.readyState).toBe(3);
    expect(events).toEqual(["onclose", "close"]);
  });
});
