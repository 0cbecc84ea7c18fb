import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { FakeHost, MemoryStore } from "@corvanta/test-support";

import * as ipc from "./ipc";

// Each case loads the entry and the application afresh, so the process-wide stores start unopened
// every time; the transport module registers itself on the window once and stays shared.
async function boot(script: (host: FakeHost, store: MemoryStore) => void = () => undefined) {
  vi.resetModules();
  vi.doMock("./ipc", () => ipc);
  const { startDesktop } = await import("./entry");
  const { startApplication } = await import("./application");
  const rider = await import("@corvanta/mobile/rider");
  const finalizer = await import("@corvanta/mobile/finalizer");
  // The controller module the preflight route loads on demand.
  const preflight = await import("../../../mobile/src/preflight/current");
  const store = new MemoryStore();
  const host = new FakeHost()
    .answer("desktop_platform", "macos")
    .answer("secret_read", null)
    .answer("plugin:event|listen", 1)
    .respond("local_store", (args) => store.handle(args.request));
  script(host, store);
  ipc.installTransport(host);
  const root = document.getElementById("root")!;
  const started = await startDesktop({
    invoke: (command, args) => host.invoke(command, args),
    crypto: globalThis.crypto,
    global: {},
    root: () => root,
    language: "en-US",
    loadApplication: () => startApplication(() => root),
  });
  return { started, host, store, root, rider, finalizer, preflight };
}

const commands = (host: FakeHost) => [...new Set(host.calls.map((call) => call.command))];

beforeEach(() => {
  document.body.innerHTML = '<div id="root"></div>';
  document.documentElement.lang = "";
});

afterEach(() => {
  ipc.installTransport(null);
});

describe("desktop start-up", () => {
  it("asks the platform, installs the shims, reads the session pointer, opens the local store and renders", async () => {
    const { started, host, store, root, rider } = await boot();
    expect(started).toBe(true);
    // The root layout starts the rider store, then restores the session.
    await vi.waitFor(() =>
      expect(commands(host)).toEqual([
        "desktop_platform",
        "plugin:event|listen",
        "secret_read",
        "local_store",
      ]),
    );
    expect(host.callsOf("secret_read")[0]!.args).toEqual({ key: "corvanta.auth.production.pointer" });
    expect(host.callsOf("plugin:event|listen")[0]!.args).toMatchObject({
      event: "close-requested",
    });

    await vi.waitFor(() => expect(rider.getRiderStoreState().kind).toBe("ready"));
    expect(store.paths().some((path) => path.startsWith("partitions/"))).toBe(true);
    // No stored session: the gate shows the sign-in screen.
    await vi.waitFor(() =>
      expect(root.querySelector('[role="heading"]')?.textContent).toBe("Inicia sesión"),
    );
  });

  it("follows the rider's interface locale in the page language", async () => {
    const { rider } = await boot();
    expect(document.documentElement.lang).toBe("es-MX");
    await vi.waitFor(() => expect(rider.getRiderStoreState().kind).toBe("ready"));

    const saved = await rider.saveProfile({ interfaceLocale: "en" });
    expect(saved).toMatchObject({ ok: true });
    expect(document.documentElement.lang).toBe("en");
    await rider.saveProfile({ interfaceLocale: "es-MX" });
    expect(document.documentElement.lang).toBe("es-MX");
  });

  it("gives the finalizer the host's store once the rider partition is open", async () => {
    const { rider, finalizer } = await boot();
    await vi.waitFor(() => expect(rider.getRiderStoreState().kind).toBe("ready"));
    const pending = await finalizer.getRideFinalizer().inspectPendingRecording();
    expect(pending).toMatchObject({ kind: "none" });
  });

  it("holds the window close during a ride, asking the ride to end, and releases the ride session after it", async () => {
    const { host } = await boot((h) => h.answer("plugin:window|destroy", null));
    const cockpit = await import("@corvanta/mobile/cockpit");
    const domain = await import("@corvanta/domain");
    const content = domain.contentFromRows("0194a000-0000-7000-8000-00000000b001", [[60, 70]]);
    const created = domain.createInitialEngineState({
      content,
      ftpWatts: 250,
      assessment: false,
      trainerless: true,
      startedAtWallMs: 1,
      snapshotSchemaVersion: 1,
    });
    if (!created.ok) throw new Error("engine");
    cockpit.getCockpitStore().setEngine(domain.startAfterPreflightCountdown(created.value, 0).state);
    const [channel] = host.channels("plugin:event|listen");
    host.emit(channel!, { event: "close-requested", id: 1, payload: null });
    await vi.waitFor(() => expect(cockpit.peekLastIntent()).toEqual({ kind: "requestEnd" }));
    expect(host.callsOf("plugin:window|destroy")).toEqual([]);
    cockpit.getCockpitStore().reset();
    host.emit(channel!, { event: "close-requested", id: 2, payload: null });
    await vi.waitFor(() => expect(host.callsOf("plugin:window|destroy")).toHaveLength(1));
  });

  it("makes the ride session over the host's Bluetooth owner once the rider partition is open", async () => {
    const { host, rider } = await boot((h) =>
      h
        .answer("ble_open", null)
        .respond("ble_operation", (args) =>
          (args.request as { op: string }).op === "state" ? "powered-on" : null,
        ),
    );
    await vi.waitFor(() => expect(rider.getRiderStoreState().kind).toBe("ready"));
    const { getRideSessionHost } = await import("@corvanta/mobile/session");
    const { session, detach } = await getRideSessionHost().attach();
    expect(host.callsOf("ble_open")).toHaveLength(1);
    expect(session.ride.engine()).toBeNull();
    expect(session.ble.state().trainer).toBe("idle");
    await detach();
    expect(getRideSessionHost().current()).toBeNull();
    await vi.waitFor(() =>
      expect(
        host.callsOf("ble_operation").some((c) => (c.args.request as { op: string }).op === "close"),
      ).toBe(true),
    );
  });

  it("connects the preflight to the host's free space, the finalizer and the privacy pane", async () => {
    const { rider, preflight, host: native, store } = await boot((h) => h.answer("privacy_settings", null));
    await vi.waitFor(() => expect(rider.getRiderStoreState().kind).toBe("ready"));
    store.availableBytes = 5 * 1024 ** 3;
    const idle = { adapter: "powered-on", trainer: "idle", heartRate: "idle", scan: null };
    const ble = {
      state: () => idle,
      candidates: () => [],
      capabilities: () => undefined,
      subscribe: () => () => undefined,
      loadRememberedTrainer: async () => null,
      stopScan: async () => undefined,
    };
    const session = {
      ble,
      getClearance: () => null,
      setClearance: () => undefined,
      getTrainerLink: () => null,
      setTrainerLink: () => undefined,
      ride: { isActive: () => false },
      interrupted: async () => ({ ok: true, value: null }),
      saveInterrupted: async () => ({ kind: "none" }),
    };
    const host = { attach: async () => ({ session, detach: () => undefined }) } as never;
    const controller = preflight.createNativePreflightController("0194a000-0000-7000-8000-00000000b001", () => undefined, host);
    await controller.mount();
    expect(controller.store.getSnapshot()).toMatchObject({ availableBytes: 5 * 1024 ** 3 });
    expect(controller.store.getCheck("recording")).toMatchObject({ status: "ok" });
    expect(controller.store.getCheck("content")).toMatchObject({ reason: "content-unavailable" });
    expect(controller.store.getCheck("ble-permission")).toMatchObject({ status: "ok", reason: "not-applicable" });
    await controller.recover("open-os-settings");
    expect(native.callsOf("privacy_settings").map((call) => call.args)).toEqual([{ device: "bluetooth" }]);
    await controller.detach();
  });

  it("keeps the application up with a failed store when the host's store refuses", async () => {
    const { started, root, rider } = await boot((host) => host.reject("local_store", "storage"));
    expect(started).toBe(true);
    await vi.waitFor(() => expect(rider.getRiderStoreState().kind).toBe("failed"));
    // A failed store shows the tabs whatever the session, so its failure card stays reachable.
    await vi.waitFor(() => expect(root.querySelectorAll('[role="tab"]')).toHaveLength(5));
    expect(document.documentElement.lang).toBe("es-MX");
  });

  it.each([
    [
      "another platform",
      (host: FakeHost) => host.answer("desktop_platform", "linux"),
      ["desktop_platform"],
    ],
    [
      "shims that cannot listen for the close request",
      (host: FakeHost) =>
        host.reject("plugin:event|listen", "Command plugin:event|listen not allowed by ACL"),
      ["desktop_platform", "plugin:event|listen"],
    ],
  ])("opens no store and shows only the fallback text for %s", async (_name, script, expected) => {
    const { started, host, root, rider } = await boot(script);
    expect(started).toBe(false);
    expect(commands(host)).toEqual(expected);
    expect(root.textContent).toBe("Open Corvanta from the desktop app.");
    expect(rider.getRiderStoreState().kind).toBe("loading");
  });
});
