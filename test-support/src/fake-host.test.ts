import { describe, expect, it } from "vitest";

import { FakeHost } from "./fake-host";

describe("FakeHost", () => {
  it("records calls and replays queued answers before the standing one", async () => {
    const host = new FakeHost()
      .answer("desktop_platform", "macos")
      .answerOnce("desktop_platform", "windows");
    expect(await host.invoke("desktop_platform")).toBe("windows");
    expect(await host.invoke("desktop_platform", { extra: 1 })).toBe("macos");
    expect(host.calls).toEqual([
      { command: "desktop_platform", args: {} },
      { command: "desktop_platform", args: { extra: 1 } },
    ]);
  });

  it("rejects with bare strings, including unscripted names", async () => {
    const host = new FakeHost().reject("save_fit", "cancelled").rejectOnce("open_link", "invalid");
    await expect(host.invoke("save_fit", { path: "a" })).rejects.toBe("cancelled");
    await expect(host.invoke("open_link", { url: "x" })).rejects.toBe("invalid");
    await expect(host.invoke("open_link", { url: "x" })).rejects.toBe(
      "Command open_link not found",
    );
  });

  it("answers from a responder and pushes messages on passed channels", async () => {
    const host = new FakeHost().respond("ble_open", (args) =>
      args.owner === "bad" ? Promise.reject("ble") : null,
    );
    const seen: unknown[] = [];
    const channel = { onmessage: (message: unknown) => seen.push(message) };
    await expect(host.invoke("ble_open", { owner: "a", events: channel })).resolves.toBeNull();
    await expect(host.invoke("ble_open", { owner: "bad", events: channel })).rejects.toBe("ble");
    expect(host.channels("ble_open")).toHaveLength(2);
    host.emit(host.channels()[0]!, { kind: "state", state: "poweredOn" });
    expect(seen).toEqual([{ kind: "state", state: "poweredOn" }]);
  });
});
