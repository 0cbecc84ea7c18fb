import { afterEach, describe, expect, it } from "vitest";

import { FakeHost } from "@corvanta/test-support";

import { installTransport } from "./ipc";
import { getCurrentWindow } from "./window";

afterEach(() => installTransport(null));

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("close-requested", () => {
  it("listens through the framework command and destroys the window unless the handler prevents it", async () => {
    const host = new FakeHost()
      .answer("plugin:event|listen", 4)
      .answer("plugin:window|destroy", null);
    installTransport(host);
    let prevent = true;
    let requests = 0;
    await getCurrentWindow().onCloseRequested((event) => {
      requests += 1;
      if (prevent) event.preventDefault();
    });
    const [listen] = host.callsOf("plugin:event|listen");
    expect(listen!.args).toMatchObject({
      event: "close-requested",
      target: { kind: "Window", label: "main" },
    });
    const [channel] = host.channels("plugin:event|listen");
    host.emit(channel!, { event: "close-requested", id: 4, payload: null });
    await flush();
    expect(host.callsOf("plugin:window|destroy")).toHaveLength(0);
    prevent = false;
    host.emit(channel!, { event: "close-requested", id: 4, payload: null });
    await flush();
    expect(requests).toBe(2);
    expect(host.callsOf("plugin:window|destroy")).toEqual([
      { command: "plugin:window|destroy", args: { label: "main" } },
    ]);
  });

  it("unlistens with the event id the host gave", async () => {
    const host = new FakeHost()
      .answer("plugin:event|listen", 11)
      .answer("plugin:event|unlisten", null);
    installTransport(host);
    const unlisten = await getCurrentWindow().onCloseRequested(() => undefined);
    await unlisten();
    expect(host.callsOf("plugin:event|unlisten")).toEqual([
      { command: "plugin:event|unlisten", args: { event: "close-requested", eventId: 11 } },
    ]);
  });
});
