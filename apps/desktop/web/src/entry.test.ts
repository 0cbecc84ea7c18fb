import { describe, expect, it, vi } from "vitest";

import { FakeHost } from "@corvanta/test-support";

import { FALLBACK_EN, FALLBACK_ES, startDesktop, type EntryDependencies } from "./entry";
import { ensureRandomUuid } from "./platform";

function setup(host: FakeHost, overrides: Partial<EntryDependencies> = {}) {
  const root = document.createElement("div");
  root.textContent = "";
  const global = {};
  const loadApplication = vi.fn(async () => undefined);
  const deps: EntryDependencies = {
    invoke: host.invoke,
    crypto: { getRandomValues: (array) => array },
    global,
    root: () => root,
    language: "es-MX",
    loadApplication,
    ...overrides,
  };
  return { deps, root, global, loadApplication };
}

describe("desktop entry", () => {
  it.each(["macos", "windows"])(
    "starts the application on %s and publishes the platform",
    async (platform) => {
      const host = new FakeHost().answer("desktop_platform", platform);
      const { deps, global, loadApplication, root } = setup(host);
      await expect(startDesktop(deps)).resolves.toBe(true);
      expect(host.calls).toEqual([{ command: "desktop_platform", args: {} }]);
      expect(loadApplication).toHaveBeenCalledOnce();
      expect(root.textContent).toBe("");
      const descriptor = Object.getOwnPropertyDescriptor(global, "corvantaPlatform");
      expect(descriptor).toEqual({
        value: platform,
        writable: false,
        enumerable: false,
        configurable: false,
      });
    },
  );

  it.each([
    [
      "another platform",
      (host: FakeHost) => host.answer("desktop_platform", "linux"),
      "es-MX",
      FALLBACK_ES,
    ],
    [
      "a null reply",
      (host: FakeHost) => host.answer("desktop_platform", null),
      "en-US",
      FALLBACK_EN,
    ],
    ["no host at all", (host: FakeHost) => host, "es", FALLBACK_ES],
    [
      "a rejected call",
      (host: FakeHost) => host.reject("desktop_platform", "busy"),
      "fr-FR",
      FALLBACK_EN,
    ],
  ])("shows only the fallback text for %s", async (_name, script, language, text) => {
    const host = script(new FakeHost());
    const { deps, root, global, loadApplication } = setup(host, { language });
    await expect(startDesktop(deps)).resolves.toBe(false);
    expect(root.textContent).toBe(text);
    expect(loadApplication).not.toHaveBeenCalled();
    expect("corvantaPlatform" in global).toBe(false);
  });

  it("falls back when loading the application throws", async () => {
    const host = new FakeHost().answer("desktop_platform", "macos");
    const { deps, root } = setup(host, {
      loadApplication: () => Promise.reject(new Error("broken module")),
    });
    await expect(startDesktop(deps)).resolves.toBe(false);
    expect(root.textContent).toBe(FALLBACK_ES);
  });
});

describe("ensureRandomUuid", () => {
  it("keeps a crypto object's own randomUUID", () => {
    const own = () => "own";
    const crypto = {
      getRandomValues: <T extends ArrayBufferView>(array: T) => array,
      randomUUID: own,
    };
    ensureRandomUuid(crypto);
    expect(crypto.randomUUID).toBe(own);
  });

  it("adds a version 4 generator with the variant bits set", () => {
    let fill = 0;
    const crypto: {
      getRandomValues<T extends ArrayBufferView>(array: T): T;
      randomUUID?: () => string;
    } = {
      getRandomValues: (array) => {
        (array as unknown as Uint8Array).fill(fill);
        return array;
      },
    };
    ensureRandomUuid(crypto);
    for (fill of [0x00, 0xff, 0x5a]) {
      const uuid = crypto.randomUUID!();
      expect(uuid).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    }
    fill = 0xff;
    expect(crypto.randomUUID!()).toBe("ffffffff-ffff-4fff-bfff-ffffffffffff");
    fill = 0;
    expect(crypto.randomUUID!()).toBe("00000000-0000-4000-8000-000000000000");
  });
});
