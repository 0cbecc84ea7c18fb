// @vitest-environment node
import { describe, expect, it } from "vitest";
import { memoryLocalStore } from "@corvanta/test-support";
import type { BleSession, BleTransport, CreateBleSession } from "../ble/types";
import { connectRideFinalizer } from "../finalizer";
import { initRiderStore } from "../rider/store";
import { connectRideSession, createNativeRideSession, type RideSessionPorts } from "./native";

function ports(createBleSession: CreateBleSession, log: string[]): RideSessionPorts {
  const env = memoryLocalStore();
  return {
    resources: {
      notifications: { state: () => "idle", stopRideService: async () => undefined },
      keepAwake: {
        activateRideKeepAwake: async () => void log.push("awake-on"),
        deactivateRideKeepAwake: async () => void log.push("awake-off"),
      },
      createTransport: async () =>
        ({
          destroy: async () => void log.push("transport-destroyed"),
        }) as unknown as BleTransport,
    },
    createBleSession,
    createRememberedDevicePort: () => ({
      load: async () => null,
      save: async () => undefined,
      clear: async () => undefined,
    }),
    localStore: env.deps,
    appState: { current: () => "active", subscribe: () => () => undefined },
  };
}

const fakeBle = (log: string[]): BleSession =>
  ({
    state: () => ({ adapter: "powered-on", trainer: "idle", heartRate: "idle", scan: null }),
    subscribe: () => () => void log.push("unsubscribed"),
    capabilities: () => undefined,
    teardown: async () => void log.push("ble-torn-down"),
  }) as unknown as BleSession;

describe("createNativeRideSession", () => {
  it("needs an open rider partition, then tears down what it made when a later stage fails", async () => {
    const log: string[] = [];
    connectRideSession(ports(() => fakeBle(log), log));
    await expect(createNativeRideSession()).rejects.toThrow("Rider partition is unavailable.");
    expect(log).toEqual([]);

    const env = memoryLocalStore();
    await initRiderStore(env.deps);
    connectRideSession(
      ports(() => {
        throw new Error("no adapter");
      }, log),
    );
    await expect(createNativeRideSession()).rejects.toThrow("no adapter");
    expect(log).toEqual(["transport-destroyed"]);

    log.length = 0;
    connectRideSession(ports(() => fakeBle(log), log));
    await expect(createNativeRideSession()).rejects.toThrow("Rider partition is unavailable.");
    expect(log).toEqual(["ble-torn-down"]);

    log.length = 0;
    connectRideFinalizer({
      fileSystem: env.deps.fileSystem,
      random: env.sources.random,
      clock: env.sources.clock,
      rideActive: () => false,
    });
    const session = await createNativeRideSession();
    expect(session.ride.engine()).toBeNull();
    expect(session.snapshot()).toMatchObject({ rideActive: false, clearance: null, trainerLink: null });
    await session.teardown();
    expect(log).toEqual(["unsubscribed", "unsubscribed", "ble-torn-down"]);
  });
});
