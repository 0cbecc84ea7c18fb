// @vitest-environment node
import { memoryLocalStore } from "@corvanta/test-support";
import { beforeEach, describe, expect, it, vi } from "vitest";

import type { BackendClient } from "../backend";
import { ACCOUNT, scriptedRemote } from "./testing";

// Each test gets its own process-wide rider store, finalizer and installed queue.
async function freshModules() {
  vi.resetModules();
  return {
    wiring: await import("./wiring"),
    facade: await import("./facade"),
    rider: await import("../rider/store"),
    finalizer: await import("../finalizer/current"),
  };
}

let modules: Awaited<ReturnType<typeof freshModules>>;
beforeEach(async () => {
  modules = await freshModules();
});

async function connected(platform: "macos" | undefined) {
  const env = memoryLocalStore();
  modules.finalizer.connectRideFinalizer({
    fileSystem: env.deps.fileSystem,
    random: env.sources.random,
    clock: env.sources.clock,
    rideActive: () => false,
  });
  const cloud = scriptedRemote();
  const client = {} as BackendClient;
  const remoteFor = vi.fn(() => cloud.remote);
  modules.wiring.connectRideSync({
    platform: () => platform,
    boundSession: () => ({ accountId: ACCOUNT, client, isCurrent: () => true }),
    remoteFor,
    store: env.deps,
  });
  await modules.rider.initRiderStore(env.deps);
  return { env, cloud, remoteFor };
}

describe("the running app's sync queue", () => {
  it("makes one queue per ready partition, triggers it once and keeps one remote per client", async () => {
    const { cloud, remoteFor } = await connected("macos");
    const queue = modules.wiring.ensureRideSyncQueue();
    expect(queue).not.toBeNull();
    expect(modules.wiring.ensureRideSyncQueue()).toBe(queue);
    expect(modules.facade.currentRideSyncQueue()?.queue).toBe(queue);
    await queue!.whenIdle();
    expect(cloud.count("readConsent")).toBe(1);
    modules.facade.triggerRideSync("retry");
    await queue!.whenIdle();
    expect(cloud.count("readConsent")).toBe(2);
    expect(remoteFor).toHaveBeenCalledTimes(1);
  });

  it("makes no queue without a client platform", async () => {
    await connected(undefined);
    expect(modules.wiring.ensureRideSyncQueue()).toBeNull();
    expect(await modules.facade.rideSyncActions.affirm("en")).toBe("failed");
  });
});
