// @vitest-environment node
import { afterEach, describe, expect, it } from "vitest";
import { setCurrentFtpProvider } from "../rider/currentFtp";
import { getStrings } from "../strings";
import { getInterfaceLocale } from "../strings/locale";
import type { AppStateWord } from "../session/appState";
import { connectPreflight } from "./connection";
import { createNativePreflightController } from "./current";
import { PREFLIGHT_FTP, PREFLIGHT_VERSION_ID, preflightWorld, steadyMinute, tickFor } from "./testing";

afterEach(() => {
  setCurrentFtpProvider(() => null);
});

function appState(initial: AppStateWord) {
  let state = initial;
  const listeners = new Set<(state: AppStateWord) => void>();
  const port = {
    current: () => state,
    subscribe(listener: (state: AppStateWord) => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    set(next: AppStateWord) {
      state = next;
      for (const listener of [...listeners]) listener(next);
    },
    listeners: () => listeners.size,
  };
  return port;
}

describe("native preflight", () => {
  it("cancels the countdown when the app leaves the foreground, refreshes on return, and speaks and vibrates its numbers", async () => {
    const world = preflightWorld();
    const spoken: string[] = [];
    const vibrations: unknown[] = [];
    const app = appState("active");
    const content = steadyMinute();
    setCurrentFtpProvider(() => PREFLIGHT_FTP);
    let inspections = 0;
    connectPreflight({
      catalog: () => ({ getVersion: () => ({ preview: { name: "Steady" }, content }), loadVersion: async () => null }),
      availableBytes: async () => 2 ** 31,
      finalizer: () => ({
        inspectPendingRecording: async () => {
          inspections += 1;
          return { kind: "none" };
        },
        finalizePendingRide: async () => ({ kind: "none" }),
        discardPendingRecording: async () => true,
      }),
      openOsSettings: async () => undefined,
      vibrate: (pattern) => vibrations.push(pattern),
      announce: (text) => spoken.push(text),
      appState: app,
      now: world.time.now,
      wallNow: world.time.wallNow,
    });
    const controller = createNativePreflightController(PREFLIGHT_VERSION_ID, () => undefined, world.host);
    const mounting = controller.mount();
    await world.time.advance(0);
    await mounting;
    await controller.scan("trainer");
    await world.time.advance(200);
    const connecting = controller.connect(controller.store.getSnapshot().trainerCandidates[0]!, "trainer");
    await world.time.advance(1000);
    await connecting;
    expect(controller.store.getCheck("control").status).toBe("ok");

    await controller.confirmTarget();
    app.set("background");
    expect(controller.store.getSnapshot()).toMatchObject({ confirmed: false, countdown: { phase: "cancelled" } });
    const before = inspections;
    app.set("active");
    await world.time.advance(0);
    expect(inspections).toBe(before + 1);

    await controller.confirmTarget();
    await tickFor(world, 3100, controller);
    expect(spoken).toEqual(["3", "3", "2", "1", getStrings(getInterfaceLocale()).preflight.go]);
    expect(vibrations).toEqual([35, 35, 35, 35, [0, 80, 60, 80]]);
    await controller.detach();
    expect(app.listeners()).toBe(0);
  });

  it("refuses to start without a ride session host", () => {
    connectPreflight({
      catalog: () => null,
      availableBytes: async () => 0,
      finalizer: () => {
        throw new Error("unused");
      },
      openOsSettings: async () => undefined,
      vibrate: () => undefined,
      announce: () => undefined,
    });
    expect(() => createNativePreflightController(PREFLIGHT_VERSION_ID, () => undefined)).toThrow("Ride session host unavailable.");
  });
});
