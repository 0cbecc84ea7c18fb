// @vitest-environment node
import { describe, expect, it } from "vitest";
import { en } from "../strings/en";
import { check, initialChecks, type PreflightChecks } from "./checks";
import type { PreflightController } from "./controller";
import { createPreflightNavigation, createPreflightRouteLifecycle, parsePreflightVersionId, type RouteHref } from "./route";
import { INITIAL_SNAPSHOT, type PreflightSnapshot } from "./store";
import { arrangeChecks, freeSpaceText, preflightViewModel } from "./viewModel";

const MIB = 1024 * 1024;

const snapshotWith = (patch: Partial<PreflightSnapshot>, ...checks: ReturnType<typeof check>[]): PreflightSnapshot => {
  const all = { ...initialChecks() } as Record<string, ReturnType<typeof check>>;
  for (const c of checks) all[c.id] = c;
  return { ...INITIAL_SNAPSHOT, ...patch, checks: all as PreflightChecks };
};

describe("free space text", () => {
  it.each<[number, string]>([
    [0, "0 MB available"],
    [1023 * MIB + MIB - 1, "1023 MB available"],
    [1024 * MIB, "1.0 GB available"],
    [1.25 * 1024 * MIB, "1.3 GB available"],
    [100 * 1024 * MIB, "100.0 GB available"],
  ])("%d bytes: %s", (bytes, text) => {
    expect(freeSpaceText(bytes, en)).toBe(text);
  });

  it("a blocked storage row names the 32 MB needed and the whole MB free", () => {
    const view = preflightViewModel(
      snapshotWith({ availableBytes: 33554431 }, check("storage", "blocked", "low-storage", "open-settings")),
      en,
    );
    expect(view.rows.find((row) => row.id === "storage")?.detail).toBe("You need 32 MB; you have 31 MB");
  });
});

describe("rows", () => {
  it("labels the FTP and powered-off adapter actions by their own strings", () => {
    const view = preflightViewModel(
      snapshotWith(
        {},
        check("ftp", "blocked", "no-ftp", "open-settings"),
        check("adapter", "blocked", "powered-off", "open-os-settings"),
        check("trainer", "blocked", "trainer-missing", "scan"),
      ),
      en,
    );
    const action = (id: string) => view.rows.find((row) => row.id === id)?.actionLabel;
    expect([action("ftp"), action("adapter"), action("trainer"), action("content")]).toEqual([
      "Set FTP",
      "Turn on Bluetooth",
      "Find trainer",
      null,
    ]);
  });

  it("groups device rows apart and the others by what they need", () => {
    const view = preflightViewModel(
      snapshotWith(
        {},
        check("content", "ok", "ready"),
        check("ftp", "blocked", "no-ftp", "open-settings"),
        check("notification", "warning", "notification-denied", "open-os-settings"),
        check("heart-rate", "optional-lost", "hr-lost", "scan-hr"),
      ),
      en,
    );
    const ids = (rows: readonly { id: string }[]) => rows.map((row) => row.id);
    const arranged = arrangeChecks(view.rows);
    expect(ids(arranged.attention)).toEqual(["ftp"]);
    expect(ids(arranged.folded)).toEqual(["content"]);
    expect(ids(arranged.waiting)).toEqual(["storage", "recording", "ble-permission", "adapter", "control", "notification", "safety"]);
    expect(ids(arranged.devices)).toEqual(["trainer", "heart-rate"]);
  });
});

describe("route helpers", () => {
  it.each<[unknown, string | null]>([
    ["0194a000-0000-7000-8000-00000000b001", "0194a000-0000-7000-8000-00000000b001"],
    [["0194a000-0000-7000-8000-00000000b001"], "0194a000-0000-7000-8000-00000000b001"],
    ["0194A000-0000-7000-8000-00000000B001", null],
    ["0194a000-0000-4000-8000-00000000b001", null],
    [["0194a000-0000-7000-8000-00000000b001", "x"], null],
    [undefined, null],
  ])("version id %j reads as %s", (param, expected) => {
    expect(parsePreflightVersionId(param)).toBe(expected);
  });

  it("navigates as the screens expect", () => {
    const calls: [string, RouteHref][] = [];
    const navigate = createPreflightNavigation({
      push: (href) => calls.push(["push", href]),
      replace: (href) => calls.push(["replace", href]),
    });
    navigate({ kind: "settings" });
    navigate({ kind: "settings", section: "ftp" });
    navigate({ kind: "library" });
    navigate({ kind: "results", rideId: "r", from: "preflight" });
    navigate({ kind: "ride", versionId: "v" });
    expect(calls).toEqual([
      ["push", { pathname: "/settings" }],
      ["push", { pathname: "/settings", params: { section: "ftp" } }],
      ["replace", { pathname: "/library" }],
      ["push", { pathname: "/results/[rideId]", params: { rideId: "r", from: "preflight" } }],
      ["replace", { pathname: "/ride", params: { versionId: "v" } }],
    ]);
  });

  it("mounts in order, skips a withdrawn activation, publishes null for a failure and detaches once", async () => {
    const log: string[] = [];
    const fake = (name: string) =>
      ({
        mount: async () => void log.push(`mount ${name}`),
        detach: async () => void log.push(`detach ${name}`),
      }) as unknown as PreflightController;
    const lifecycle = createPreflightRouteLifecycle();
    let openSlow: () => void = () => undefined;
    const slow = new Promise<PreflightController>((resolve) => (openSlow = () => resolve(fake("slow"))));
    const withdraw = lifecycle.activate(() => slow, (c) => log.push(`publish ${c === null ? "null" : "slow"}`));
    withdraw();
    const deactivate = lifecycle.activate(() => fake("b"), (c) => log.push(`publish ${c === null ? "null" : "b"}`));
    lifecycle.activate(() => {
      throw new Error("no host");
    }, (c) => log.push(`publish ${c === null ? "null" : "c"}`));
    openSlow();
    await new Promise((resolve) => setTimeout(resolve, 0));
    deactivate();
    deactivate();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(log).toEqual(["publish b", "mount b", "publish null", "detach b"]);
  });
});
