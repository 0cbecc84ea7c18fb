import { afterEach, describe, expect, it } from "vitest";
import { FakeHost } from "@corvanta/test-support";
import { installTransport } from "../ipc";
import { installShims, NO_RIDE, setCloseGuardRide } from "./index";

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  installTransport(null);
  setCloseGuardRide(NO_RIDE);
});

describe("installShims", () => {
  it("follows the interface locale, wires Escape and reload keys, and guards the window", async () => {
    const host = new FakeHost()
      .answer("plugin:event|listen", 1)
      .answer("plugin:window|destroy", null)
      .answer("confirm_action", true);
    installTransport(host);
    let locale = "es-MX";
    const listeners: (() => void)[] = [];
    const shims = await installShims({
      locale: {
        getInterfaceLocale: () => locale,
        subscribeInterfaceLocale: (listener) => (listeners.push(listener), () => undefined),
      },
    });
    expect(document.documentElement.lang).toBe("es-MX");
    locale = "en";
    listeners.forEach((listener) => listener());
    expect(document.documentElement.lang).toBe("en");

    let backs = 0;
    shims.BackHandler.addEventListener("hardwareBackPress", () => ++backs > 0);
    const escape = new KeyboardEvent("keydown", { key: "Escape", cancelable: true });
    document.dispatchEvent(escape);
    expect([backs, escape.defaultPrevented]).toEqual([1, true]);
    const reload = new KeyboardEvent("keydown", { key: "F5", cancelable: true });
    document.dispatchEvent(reload);
    expect(reload.defaultPrevented).toBe(true);

    const [channel] = host.channels("plugin:event|listen");
    const released: string[] = [];
    setCloseGuardRide({
      read: () => ({ blocksNavigation: true, phase: "paused-by-trainer" }),
      requestEnd: () => released.push("end"),
      release: () => undefined,
    });
    host.emit(channel!, { event: "close-requested", id: 1, payload: null });
    await flush();
    expect(host.callsOf("confirm_action")[0]!.args).toMatchObject({ title: "Ride in progress" });
    expect(host.callsOf("plugin:window|destroy")).toEqual([]);
    setCloseGuardRide(NO_RIDE);
    host.emit(channel!, { event: "close-requested", id: 1, payload: null });
    await flush();
    expect(host.callsOf("plugin:window|destroy")).toHaveLength(1);
  });
});
