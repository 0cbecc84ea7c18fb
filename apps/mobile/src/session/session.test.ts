// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { BleSession, BleSessionEvent, BleSessionState } from "../ble/types";
import type { RideController } from "../ride/controller";
import { rideWorld } from "../ride/testing";
import type { Clearance } from "../ride/types";
import type { AppStatePort, AppStateWord } from "./appState";
import { createSessionHost, RELEASED_DURING_CREATION } from "./host";
import { assembleRideSession, isRideSessionIdle, type RideHostSnapshot } from "./rideSession";
import { createBackgroundRuntime } from "./runtime";
import { createTimerPort } from "./timers";

const IDLE_BLE: BleSessionState = { adapter: "powered-on", trainer: "idle", heartRate: "idle", scan: null };
const idle: RideHostSnapshot = { ble: IDLE_BLE, clearance: null, trainerLink: null, rideActive: false };

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

class FakeController {
  static made = 0;
  readonly id = ++FakeController.made;
  state: RideHostSnapshot = idle;
  torn = 0;
  snapshot = () => this.state;
  teardown = async () => {
    this.torn += 1;
  };
}

describe("session host", () => {
  it("shares one creation between attachments and tears down only after the last detach of an idle session", async () => {
    let creations = 0;
    const host = createSessionHost({
      createController: async () => {
        creations += 1;
        return new FakeController();
      },
      canTeardown: isRideSessionIdle,
    });
    const [a, b] = await Promise.all([host.attach(), host.attach()]);
    expect(creations).toBe(1);
    expect(a.controller).toBe(b.controller);
    await a.detach();
    await a.detach();
    expect(host.attachmentCount()).toBe(1);
    expect(a.controller.torn).toBe(0);
    await b.detach();
    expect(a.controller.torn).toBe(1);
    expect(host.current()).toBeNull();
  });

  it("keeps a session with a running ride after the last detach, and gives it to the next attach", async () => {
    const host = createSessionHost({
      createController: async () => new FakeController(),
      canTeardown: isRideSessionIdle,
    });
    const first = await host.attach();
    first.controller.state = { ...idle, rideActive: true };
    await first.detach();
    expect(first.controller.torn).toBe(0);
    const second = await host.attach();
    expect(second.controller).toBe(first.controller);
  });

  it("tears down a creation that finishes after a release and fails its attach", async () => {
    const made = deferred<FakeController>();
    const host = createSessionHost({ createController: () => made.promise, canTeardown: isRideSessionIdle });
    const attaching = host.attach();
    const released = host.release();
    const controller = new FakeController();
    made.resolve(controller);
    await expect(attaching).rejects.toThrow(RELEASED_DURING_CREATION);
    await released;
    expect(controller.torn).toBe(1);
    expect(host.current()).toBeNull();
    expect(host.attachmentCount()).toBe(0);
  });

  it("forgets a failed creation so the next attach tries again", async () => {
    let calls = 0;
    const host = createSessionHost({
      createController: async () => {
        calls += 1;
        if (calls === 1) throw new Error("Rider partition is unavailable.");
        return new FakeController();
      },
      canTeardown: isRideSessionIdle,
    });
    await expect(host.attach()).rejects.toThrow("Rider partition is unavailable.");
    expect(host.attachmentCount()).toBe(0);
    await expect(host.attach()).resolves.toBeTruthy();
  });

  it.each<[string, Partial<RideHostSnapshot>, boolean]>([
    ["nothing running", {}, true],
    ["a ride", { rideActive: true }, false],
    ["a scan", { ble: { ...IDLE_BLE, scan: { role: "trainer", active: true } } }, false],
    ["a ready trainer", { ble: { ...IDLE_BLE, trainer: "ready" } }, false],
    ["a torn-down trainer", { ble: { ...IDLE_BLE, trainer: "torn-down" } }, true],
    ["a heart-rate monitor", { ble: { ...IDLE_BLE, heartRate: "ready" } }, false],
    ["a trainer link", { trainerLink: { label: "T", connectionGeneration: 1 } }, false],
    ["a clearance", { clearance: {} as Clearance }, false],
  ])("counts a session with %s as idle: %s", (_, patch, expected) => {
    expect(isRideSessionIdle({ ...idle, ...patch })).toBe(expected);
  });
});

class FakeBle {
  listeners = new Set<(e: BleSessionEvent) => void>();
  state = () => IDLE_BLE;
  subscribe = (l: (e: BleSessionEvent) => void) => {
    this.listeners.add(l);
    return () => this.listeners.delete(l);
  };
  emit(e: BleSessionEvent) {
    for (const l of [...this.listeners]) l(e);
  }
  connection(status: "connected" | "disconnected", connectionGeneration: number) {
    this.emit({ type: "connection", role: "trainer", status, connectionGeneration });
  }
  teardown = async () => {
    order.push("ble");
  };
}
let order: string[] = [];

function fakeSession(options: { failRide?: boolean } = {}) {
  order = [];
  const ble = new FakeBle();
  const ride = {
    teardown: async () => {
      order.push("ride");
      if (options.failRide) throw new Error("ride teardown");
    },
    isActive: () => false,
  } as unknown as RideController;
  const session = assembleRideSession({
    ble: ble as unknown as BleSession,
    runtime: {
      rideActive: async () => undefined,
      rideEnded: async () => undefined,
      teardown: async () => {
        order.push("runtime");
      },
    },
    notifications: { state: () => "idle", stopRideService: async () => undefined },
    journal: {} as never,
    finalizer: {} as never,
    createController: () => ride,
  });
  return { ble, session };
}

const clearanceFor = (generation: number): Clearance =>
  ({ trainer: { label: "T", capabilities: {}, connectionGeneration: generation } }) as Clearance;

describe("ride session", () => {
  it("tracks the trainer link, ignores older generations and drops a clearance the link no longer holds", () => {
    const { ble, session } = fakeSession();
    session.setTrainerLink({ label: "Kickr", connectionGeneration: 1 });
    session.setClearance(clearanceFor(1));
    ble.connection("connected", 1);
    expect(session.getClearance()).not.toBeNull();
    ble.connection("disconnected", 1);
    expect(session.getTrainerLink()).toBeNull();
    expect(session.getClearance()).toBeNull();
    ble.connection("connected", 2);
    expect(session.getTrainerLink()).toEqual({ label: "Kickr", connectionGeneration: 2 });
    ble.connection("disconnected", 1);
    expect(session.getTrainerLink()).toEqual({ label: "Kickr", connectionGeneration: 2 });
  });

  it("runs every teardown stage in order even when one fails, then throws the first error", async () => {
    const { ble, session } = fakeSession({ failRide: true });
    session.setClearance(clearanceFor(1));
    session.setTrainerLink({ label: "T", connectionGeneration: 1 });
    await expect(session.teardown()).rejects.toThrow("ride teardown");
    expect(order).toEqual(["ride", "runtime", "ble"]);
    expect(ble.listeners.size).toBe(0);
    expect(session.getClearance()).toBeNull();
    expect(session.getTrainerLink()).toBeNull();
  });
});

describe("interrupted rides", () => {
  it("offers a recording left by a dead controller and saves it ended early with every durable second", async () => {
    const w = await rideWorld();
    await w.ride();
    await w.pedal(15);
    await w.controller.teardown();
    const durable = (await w.world.journal().recoverRecording()).ok;
    expect(durable).toBe(true);

    const after = await rideWorld({ store: w.memory });
    const session = assembleRideSession({
      ble: after.ble as unknown as BleSession,
      runtime: { rideActive: async () => undefined, rideEnded: async () => undefined, teardown: async () => undefined },
      notifications: { state: () => "idle", stopRideService: async () => undefined },
      journal: after.journal,
      finalizer: after.finalizer,
      createController: () => after.controller,
    });
    const found = await session.interrupted();
    const recovery = found.ok ? found.value : null;
    expect(recovery?.choices).toEqual(["resume", "save-ended-early", "discard"]);
    expect(await session.saveInterrupted("0194a000-0000-7000-8000-000000000000")).toEqual({ kind: "not-offered" });
    const saved = await session.saveInterrupted(recovery!.recordingId);
    expect(saved).toMatchObject({ kind: "finalized" });
    const ride = await after.finalizer.findRide(saved.kind === "finalized" ? saved.rideId : "");
    expect(ride?.outcome).toBe("ended_early");
    expect(ride?.activeSeconds).toBeGreaterThanOrEqual(
      recovery!.durableActiveSecond + 1,
    );
    const again = await session.interrupted();
    expect(again.ok && again.value).toBeNull();
  });

  it("answers null while a ride is active", async () => {
    const w = await rideWorld();
    await w.ride();
    const session = assembleRideSession({
      ble: w.ble as unknown as BleSession,
      runtime: { rideActive: async () => undefined, rideEnded: async () => undefined, teardown: async () => undefined },
      notifications: { state: () => "idle", stopRideService: async () => undefined },
      journal: w.journal,
      finalizer: w.finalizer,
      createController: () => w.controller,
    });
    const found = await session.interrupted();
    expect(found).toEqual({ ok: true, value: null });
  });
});

class FakeAppState implements AppStatePort {
  word: AppStateWord = "active";
  listeners = new Set<(s: AppStateWord) => void>();
  current = () => this.word;
  subscribe = (l: (s: AppStateWord) => void) => {
    this.listeners.add(l);
    return () => this.listeners.delete(l);
  };
  set(word: AppStateWord) {
    this.word = word;
    for (const l of [...this.listeners]) l(word);
  }
}

function runtimeWorld(word: AppStateWord = "active") {
  const calls: string[] = [];
  const appState = new FakeAppState();
  appState.word = word;
  let refuse = false;
  const runtime = createBackgroundRuntime({
    notifications: { state: () => "idle", stopRideService: async () => void calls.push("service-stop") },
    keepAwake: {
      activateRideKeepAwake: async () => {
        calls.push("awake-on");
        if (refuse) throw new Error("refused");
      },
      deactivateRideKeepAwake: async () => void calls.push("awake-off"),
    },
    appState,
    onStopRequested: () => undefined,
  });
  return { runtime, calls, appState, refuse: () => (refuse = true) };
}

const COPY = { title: "t", body: "b" };

describe("background runtime", () => {
  it("keeps awake while a ride runs in the foreground and releases when it ends", async () => {
    const { runtime, calls } = runtimeWorld();
    await runtime.rideActive(COPY);
    await runtime.rideActive(COPY);
    await runtime.rideEnded();
    await runtime.rideEnded();
    expect(calls).toEqual(["awake-on", "awake-off", "service-stop"]);
  });

  it("engages only once the app comes to the foreground, and releases nothing on going back", async () => {
    const { runtime, calls, appState } = runtimeWorld("background");
    await runtime.rideActive(COPY);
    expect(calls).toEqual([]);
    appState.set("active");
    await new Promise((resolve) => setTimeout(resolve, 0));
    await runtime.rideEnded();
    expect(calls).toEqual(["awake-on", "awake-off", "service-stop"]);
    await runtime.rideActive(COPY);
    appState.set("background");
    appState.set("inactive");
    expect(calls.at(-1)).toBe("awake-on");
  });

  it("rethrows a refused activation to the caller and keeps its queue going", async () => {
    const { runtime, calls, refuse } = runtimeWorld();
    refuse();
    await expect(runtime.rideActive(COPY)).rejects.toThrow("refused");
    await runtime.rideEnded();
    expect(calls).toEqual(["awake-on"]);
  });

  it("rejects a ride after teardown and releases on teardown", async () => {
    const { runtime, calls, appState } = runtimeWorld();
    await runtime.rideActive(COPY);
    await runtime.teardown();
    await runtime.teardown();
    await expect(runtime.rideActive(COPY)).rejects.toThrow("Background runtime is torn down.");
    expect(appState.listeners.size).toBe(0);
    expect(calls).toEqual(["awake-on", "awake-off", "service-stop"]);
  });
});

describe("timer port", () => {
  it("ignores handles it did not give out and handles already cleared", () => {
    const cleared: unknown[] = [];
    const due: (() => void)[] = [];
    let fired = 0;
    const port = createTimerPort({
      setTimeout: (callback) => due.push(callback),
      clearTimeout: (handle) => cleared.push(handle),
    });
    const fires = port.setTimeout(() => (fired += 1), 10);
    const cancelled = port.setTimeout(() => (fired += 10), 10);
    port.clearTimeout(cancelled);
    port.clearTimeout(2);
    port.clearTimeout(null);
    port.clearTimeout({});
    due[0]!();
    port.clearTimeout(fires);
    expect(fired).toBe(1);
    expect(cleared).toEqual([2]);
  });
});
