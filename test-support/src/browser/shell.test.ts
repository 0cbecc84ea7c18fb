import { afterEach, expect, it, vi } from "vitest";
import { allOf, describeWith, harness } from "../components";
import { memoryLocalStore, MemoryStore } from "../index";
import { createRiderStore } from "../../../apps/mobile/src/rider/riderStore";
import { startHostRig } from "../hostRig";
import { browserRig, startBrowserRig, type BrowserRig } from "./index";

// A safety net against hangs: Chromium starts slowly on a loaded machine. Not a timing goal.
const BROWSER_TIMEOUT = 120_000;

const SIZES = [
  [1280, 840],
  [860, 620],
  [1059, 840],
  [1060, 840],
  [1600, 900],
] as const;

let rig: BrowserRig | null = null;
afterEach(async () => {
  await rig?.close();
  rig = null;
});

/** A store whose rider profile already reads the given locale. */
async function storeIn(locale: "es-MX" | "en"): Promise<MemoryStore> {
  const local = memoryLocalStore();
  const rider = createRiderStore();
  await rider.initRiderStore(local.deps);
  await rider.saveProfile({ interfaceLocale: locale });
  return local.store;
}

describeWith("the built application in Chromium", browserRig(), () => {
  it.each(["es-MX", "en"] as const)(
    "starts under the host's policy and shows the sign-in screen (%s) at every window size",
    async (locale) => {
      rig = await startBrowserRig({ store: await storeIn(locale) });
      for (const [width, height] of SIZES) {
        await rig.page.setViewportSize({ width, height });
        await rig.open();
        const title = locale === "en" ? "Sign in" : "Inicia sesión";
        await rig.page.getByRole("heading", { name: title }).waitFor();
        expect(await rig.page.evaluate(() => document.documentElement.lang)).toBe(locale);
        await rig.screenshot(`sign-in-${locale}-${width}x${height}`);
        rig.assertClean();
      }
    },
    BROWSER_TIMEOUT,
  );

  it(
    "reports a policy violation, a page error and a console error",
    async () => {
      rig = await startBrowserRig();
      await rig.open();
      await rig.page.getByRole("heading", { name: "Inicia sesión" }).waitFor();
      rig.assertClean();
      await rig.page.evaluate(() => {
        const script = document.createElement("script");
        script.textContent = "window.inlineRan = true";
        document.head.append(script);
        console.error("from the page");
        setTimeout(() => {
          throw new Error("thrown later");
        });
      });
      const seen = () => rig!.problems.join("\n");
      await vi.waitFor(() => {
        expect(seen()).toMatch(/csp: script-src/);
        expect(seen()).toMatch(/console error: from the page/);
        expect(seen()).toMatch(/page error: thrown later/);
      });
      expect(await rig.page.evaluate(() => "inlineRan" in window)).toBe(false);
      expect(() => rig!.assertClean()).toThrow();
    },
    BROWSER_TIMEOUT,
  );

  it(
    "shows the tabs over a failed store, opens Profile with Meta+5 and recovers with retry",
    async () => {
      const store = new MemoryStore();
      store.inject((request) => request.op === "directory", { times: 1_000 });
      rig = await startBrowserRig({ store });
      for (const [width, height] of SIZES) {
        await rig.page.setViewportSize({ width, height });
        await rig.open();
        await rig.page.getByRole("tab", { name: "Perfil" }).waitFor();
        const named = await rig.page.getByText("Corvanta", { exact: true }).count();
        expect(named).toBe(width >= 1060 ? 1 : 0);
        await rig.page.keyboard.press("Meta+5");
        await rig.page.getByRole("heading", { name: "Perfil" }).waitFor();
        await rig.page.getByText("No se pudo acceder al almacenamiento local.").waitFor();
        await rig.screenshot(`store-failed-profile-${width}x${height}`);
        rig.assertClean();
      }
      store.resume();
      await rig.page.getByRole("button", { name: "Reintentar" }).click();
      await rig.page.getByRole("heading", { name: "Inicia sesión" }).waitFor();
      rig.assertClean();
    },
    BROWSER_TIMEOUT,
  );
});

describeWith(
  "the built application in Chromium over the host harness",
  allOf(browserRig(), harness()),
  () => {
    it(
      "opens the rider's local data through the real store commands",
      async () => {
        const host = await startHostRig();
        try {
          rig = await startBrowserRig({
            forward: { invoke: host.invoke, commands: ["local_store"] },
          });
          await rig.open();
          await rig.page.getByRole("heading", { name: "Inicia sesión" }).waitFor();
          const listed = await host.invoke("local_store", {
            request: { op: "list", path: "partitions" },
          });
          expect(JSON.stringify(listed)).toMatch(/[0-9a-f-]{36}/);
          rig.assertClean();
        } finally {
          await host.stop();
        }
      },
      BROWSER_TIMEOUT,
    );
  },
);
