import { describe, expect, it } from "vitest";
import { FakeHost } from "@corvanta/test-support";
import { createBackupShare } from "./backups";
import { createFileSystem } from "./fileSystem";
import { createDesktopFiles } from "./files";
import { editable, keyboardControl } from "./keyboard";
import { createNativeLocalStoreDependencies } from "./localStore";
import { createSecureStore } from "./secureStore";
import { createRideResources } from "./rideResources";
import { createTransport } from "./bleTransport";
import { createPreflightPorts } from "./preflight";
import { Channel } from "../ipc";

describe("file-store port", () => {
  it.each([
    ["ensureDirectory", ["a/b"], '{"op":"directory","path":"a/b"}'],
    ["list", [""], '{"op":"list","path":""}'],
    ["exists", ["a"], '{"op":"exists","path":"a"}'],
    ["readText", ["a"], '{"op":"readText","path":"a"}'],
    ["writeText", ["a", "t"], '{"op":"writeText","path":"a","text":"t"}'],
    ["appendText", ["a", "t"], '{"op":"append","path":"a","text":"t"}'],
    ["writeBytes", ["a", new Uint8Array([0, 255])], '{"op":"writeBytes","path":"a","text":"AP8="}'],
    ["move", ["a", "b"], '{"op":"move","path":"a","to":"b"}'],
    ["moveIfAbsent", ["a", "b"], '{"op":"moveIfAbsent","path":"a","to":"b"}'],
    ["remove", ["a"], '{"op":"remove","path":"a"}'],
    ["availableBytes", [], '{"op":"capacity","path":""}'],
  ] as const)("%s sends %s", async (operation, args, json) => {
    const host = new FakeHost().answer("local_store", null);
    const fs = createFileSystem(host.invoke) as unknown as Record<
      string,
      (...a: unknown[]) => Promise<unknown>
    >;
    await fs[operation]!(...args);
    expect(host.calls.map((call) => call.command)).toEqual(["local_store"]);
    expect(Object.keys(host.calls[0]!.args)).toEqual(["request"]);
    expect(JSON.stringify(host.calls[0]!.args.request)).toBe(json);
  });

  it("decodes bytes, names FIT files locally and passes rejections on unchanged", async () => {
    const host = new FakeHost().answerOnce("local_store", "AQI=").answerOnce("local_store", "A");
    const fs = createFileSystem(host.invoke);
    expect(Array.from(await fs.readBytes("f"))).toEqual([1, 2]);
    await expect(fs.readBytes("f")).rejects.toThrow("Invalid base64 payload.");
    expect(fs.fileUri("partitions/x/rides/r.fit")).toBe("corvanta-fit:partitions/x/rides/r.fit");
    expect(host.calls).toHaveLength(2);
    host.rejectOnce("local_store", "storage");
    await expect(fs.readText("x")).rejects.toBe("storage");
  });

  it("gives the local store its sources", async () => {
    const deps = createNativeLocalStoreDependencies(new FakeHost().answer("local_store", 7).invoke);
    expect(await deps.fileSystem.availableBytes()).toBe(7);
    expect(deps.random.randomBytes(8)).toHaveLength(8);
    expect(Number.isInteger(deps.clock.nowMs())).toBe(true);
    expect(deps.sha256Text("abc")).toBe(
      "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
    );
  });
});

describe("secure store", () => {
  it("calls the vault commands with their keys", async () => {
    const host = new FakeHost()
      .answer("secret_read", null)
      .answer("secret_write", null)
      .answer("secret_remove", null);
    const store = createSecureStore(host.invoke);
    expect(await store.getItemAsync("k")).toBeNull();
    await store.setItemAsync("k", "v");
    await store.deleteItemAsync("k");
    expect(host.calls).toEqual([
      { command: "secret_read", args: { key: "k" } },
      { command: "secret_write", args: { key: "k", value: "v" } },
      { command: "secret_remove", args: { key: "k" } },
    ]);
  });
});

describe("desktop files", () => {
  it("saves a registered calendar and passes its dismissal to the caller", async () => {
    const host = new FakeHost()
      .answerOnce("save_calendar", true)
      .rejectOnce("save_calendar", "cancelled");
    const files = createDesktopFiles(host.invoke);
    const file = new files.File(files.Paths.cache, "plan.ics");
    expect(file.uri).toBe("calendar:plan.ics");
    expect(file.exists).toBe(false);
    file.create();
    file.write("BEGIN:VCALENDAR");
    expect(file.exists).toBe(true);
    expect(await files.shareAsync(file.uri)).toBe(true);
    await expect(files.shareAsync(file.uri)).rejects.toBe("cancelled");
    expect(host.callsOf("save_calendar")[0]!.args).toEqual({ calendar: "BEGIN:VCALENDAR" });
    file.delete();
    await expect(files.shareAsync(file.uri)).rejects.toThrow("Unknown document");
  });

  it("saves FIT files by store path, swallowing only a dismissal", async () => {
    const host = new FakeHost()
      .rejectOnce("save_fit", "cancelled")
      .rejectOnce("save_fit", "storage");
    const files = createDesktopFiles(host.invoke);
    await expect(
      files.nativeFileShare.share("corvanta-fit:rides/a.fit", "Ride"),
    ).resolves.toBeUndefined();
    await expect(files.shareAsync("corvanta-fit:rides/a.fit")).rejects.toBe("storage");
    expect(host.callsOf("save_fit").map((c) => c.args)).toEqual([
      { path: "rides/a.fit" },
      { path: "rides/a.fit" },
    ]);
    expect(await files.nativeFileShare.isAvailable()).toBe(true);
  });

  it("picks a training file and decodes it strictly", async () => {
    const host = new FakeHost()
      .answerOnce("import_training", null)
      .answerOnce("import_training", { name: "a.csv", data: "aMOp" })
      .answerOnce("import_training", { name: "b.csv", data: "A===" });
    const { File } = createDesktopFiles(host.invoke);
    expect(await File.pickFileAsync()).toEqual({ canceled: true });
    const picked = await File.pickFileAsync();
    expect(
      picked.canceled === false && [picked.result.name, picked.result.size, picked.result.text()],
    ).toEqual(["a.csv", 3, "hé"]);
    await expect(File.pickFileAsync()).rejects.toThrow("Invalid base64 payload.");
  });
});

describe("backups", () => {
  it("saves only current backups and swallows a dismissal", async () => {
    const host = new FakeHost()
      .rejectOnce("save_backup_fit", "cancelled")
      .rejectOnce("save_backup_fit", "storage");
    const { shareBackup, clearBackupShare } = createBackupShare(host.invoke);
    const identity = { id: "i", digest: "d" };
    await shareBackup(identity, new Uint8Array([1]), null, () => false);
    expect(host.calls).toEqual([]);
    await expect(
      shareBackup(identity, new Uint8Array([1]), null, () => true),
    ).resolves.toBeUndefined();
    await expect(shareBackup(identity, new Uint8Array([1]), null, () => true)).rejects.toBe(
      "storage",
    );
    expect(host.calls[0]!.args).toEqual({ id: "i", digest: "d", body: "AQ==" });
    expect(clearBackupShare()).toBe(true);
  });
});

describe("ride resources", () => {
  it("has no ride notifications and keeps the computer awake through the host", async () => {
    const host = new FakeHost().answer("keep_awake", null);
    const transport = () => "transport";
    const resources = createRideResources(transport, host.invoke);
    expect(resources.notifications.state()).toBe("idle");
    expect(await resources.notifications.requestPermission()).toBe("active");
    expect(await resources.notifications.startRideService()).toBe("idle");
    await resources.keepAwake.activateRideKeepAwake();
    await resources.keepAwake.deactivateRideKeepAwake();
    expect(host.calls.map((c) => c.args)).toEqual([{ active: true }, { active: false }]);
    expect(resources.createTransport).toBe(transport);
  });
});

describe("keyboard", () => {
  const controls = [
    { id: "pause", enabled: false, intent: "pause-intent" },
    { id: "resume", enabled: true, intent: "resume-intent" },
    { id: "intensity-up", enabled: true, intent: "up" },
    { id: "intensity-down", enabled: false, intent: "down" },
  ];
  it.each([
    ["Space", "resume-intent"],
    ["Equal", "up"],
    ["NumpadAdd", "up"],
    ["Minus", undefined],
    ["KeyA", undefined],
    ["constructor", undefined],
    ["__proto__", undefined],
  ])("%s operates %s", (code, intent) => {
    expect(keyboardControl(code, controls)).toBe(intent);
  });

  it("treats text fields and editable content as editable", () => {
    document.body.innerHTML =
      '<input id="i"><div contenteditable="true"><span id="s"></span></div><div contenteditable="false" id="n"></div>';
    expect(editable(document.getElementById("i"))).toBe(true);
    expect(editable(document.getElementById("s"))).toBe(true);
    expect(editable(document.getElementById("n"))).toBe(false);
    expect(editable(null)).toBe(false);
  });
});

describe("Bluetooth transport", () => {
  const V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

  it("opens an owner with a channel, sends operations under it and closes both on destroy", async () => {
    const host = new FakeHost().answer("ble_open", null).answer("ble_operation", "powered-on");
    const ble = await createTransport(host.invoke);
    const [open] = host.calls;
    expect(open!.command).toBe("ble_open");
    const { owner, events } = open!.args as { owner: string; events: Channel };
    expect(owner).toMatch(V4);
    expect(events).toBeInstanceOf(Channel);
    expect(await ble.state()).toBe("powered-on");
    expect(host.calls[1]!.args).toEqual({ owner, request: { op: "state" } });

    const states: string[] = [];
    ble.onStateChange((state) => states.push(state));
    await new Promise((resolve) => setTimeout(resolve, 0));
    window.__corvantaIpc!.deliver(events.id, { kind: "state", state: "powered-off" });
    expect(states).toEqual(["powered-on", "powered-off"]);

    await ble.destroy();
    expect(host.calls.at(-1)!.args).toEqual({ owner, request: { op: "close" } });
    window.__corvantaIpc!.deliver(events.id, { kind: "state", state: "powered-on" });
    expect(states).toEqual(["powered-on", "powered-off"]);
  });

  it("rejects with the host's text when the owner cannot be opened", async () => {
    const host = new FakeHost().reject("ble_open", "invalid");
    await expect(createTransport(host.invoke)).rejects.toThrow("invalid");
  });
});

describe("preflight ports", () => {
  it("announces through one live region and vibrates only where the web view can", () => {
    document.body.innerHTML = "";
    const vibrations: unknown[] = [];
    const ports = createPreflightPorts({
      fileSystem: { availableBytes: async () => 1 },
      nav: { vibrate: (pattern) => vibrations.push(pattern) > 0 },
    });
    ports.announce("3");
    ports.announce("Start");
    const regions = document.querySelectorAll('[aria-live="assertive"]');
    expect(regions).toHaveLength(1);
    expect(regions[0]!.textContent).toBe("Start");
    ports.vibrate(35);
    ports.vibrate([0, 80, 60, 80]);
    expect(vibrations).toEqual([35, [0, 80, 60, 80]]);
    expect(() => createPreflightPorts({ fileSystem: { availableBytes: async () => 1 }, nav: {} }).vibrate(35)).not.toThrow();
  });
});
