// @vitest-environment node
// The text formats and day arithmetic in the Linux web view give node's answers, in Madrid's zone.
import { fileURLToPath } from "node:url";
import { afterAll, expect, it } from "vitest";
import { describeWith } from "@corvanta/test-support";
import { formatProbeNames, runFormatProbes } from "../../../../test-support/src/formatProbes";
import { launchWebDriver, testHostNeeds, waitFor } from "./webDriver";

const PROBES = fileURLToPath(
  new URL("../../../../test-support/src/formatProbes.ts", import.meta.url),
);
const needs = testHostNeeds();
const cleanups: (() => void)[] = [];
afterAll(() => {
  for (const cleanup of cleanups.reverse()) cleanup();
});

/** The probes as one script that leaves them on the page's window. */
async function probeScript(): Promise<string> {
  const { build } = await import("vite");
  const built = await build({
    configFile: false,
    logLevel: "warn",
    define: { "process.env.NODE_ENV": JSON.stringify("production") },
    build: {
      write: false,
      minify: false,
      lib: { entry: PROBES, formats: ["iife"], name: "corvantaProbes" },
    },
  });
  const output = Array.isArray(built) ? built[0]! : built;
  if (!("output" in output)) throw new Error("the probes did not build");
  return `${output.output[0].code}\nwindow.__corvantaProbes = corvantaProbes; return true;`;
}

describeWith("the text formats in the web view (WebKitWebDriver, test host)", needs, (testHost) => {
  it("reads every probe as node does, 5 MB inputs included", async () => {
    process.env.TZ = "Europe/Madrid";
    const script = await probeScript();
    const { driver, close } = await launchWebDriver("corvanta-formats-");
    cleanups.push(close);
    await driver.start(testHost, ["--automation", "--simulated-devices"]);
    await waitFor("the page", 20_000, () =>
      driver.execute("return window.corvantaPlatform || null"),
    );
    expect(await driver.execute(script)).toBe(true);
    expect(
      await driver.execute(
        "return Intl.DateTimeFormat().resolvedOptions().timeZone + ' ' + new Date(2025, 2, 30, 12).getTimezoneOffset()",
      ),
    ).toBe("Europe/Madrid -120");

    const expected = runFormatProbes();
    const seen: Record<string, unknown> = {};
    for (const name of formatProbeNames()) {
      const text = await driver.execute(
        "return JSON.stringify(window.__corvantaProbes.runFormatProbes([arguments[0]]))",
        name,
      );
      Object.assign(seen, JSON.parse(String(text)));
    }
    expect(seen).toEqual(expected);
    expect(expected["activities TCX Id 2025-03-29T23:30:00Z"]).toEqual({
      value: [{ day: "2025-03-30", minutes: 60, source: "Strava" }],
    });
    await driver.end();
  }, 240_000);
});
