// Prints what the ride path costs in Chromium on the built bundle, over the harness's simulated
// trainer and strap: the library's first render of the full catalog, its mounted cards and the time
// from the last keystroke of a search to the filtered grid; the cockpit while riding (main-thread time
// per screen update, updates per second, frame intervals, DOM nodes and heap after GC at the start
// and end of the ride); results after saving, and reopened from history.
// Run after tools/build: CORVANTA_HARNESS=build/apps/desktop/src/main/corvanta-harness
// CORVANTA_TEST_PKI=build/apps/desktop/tests/support/pki npm run bench -w @corvanta/test-support
import type { CDPSession } from "playwright-core";
import { esMX } from "../../../apps/mobile/src/strings/es-MX";
import { browserRigUnavailable } from "./index";
import { endEarly, linkSimulatedDevices, RIDE_WORKOUT, signInWithFtp, startRideRig } from "./ride";

const SEARCHES = 8;
const RIDE_SECONDS = 60;
const REOPENS = 8;
const CARD_LABEL = /, \d+ min, /;

const s = esMX;
const c = esMX.cockpit;

const ms = (value: number) => `${value.toFixed(1)} ms`;
const quantile = (values: readonly number[], q: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]!;
};

/** DOM nodes and used heap after a garbage collection. */
async function settledMemory(cdp: CDPSession): Promise<string> {
  await cdp.send("HeapProfiler.collectGarbage");
  const heap = (await cdp.send("Runtime.getHeapUsage")) as { usedSize: number };
  const { metrics } = (await cdp.send("Performance.getMetrics")) as {
    metrics: { name: string; value: number }[];
  };
  const nodes = metrics.find((m) => m.name === "Nodes")?.value ?? Number.NaN;
  return `${nodes} DOM nodes, heap ${(heap.usedSize / 1_048_576).toFixed(1)} MiB`;
}

async function taskSeconds(cdp: CDPSession): Promise<number> {
  const { metrics } = (await cdp.send("Performance.getMetrics")) as {
    metrics: { name: string; value: number }[];
  };
  return metrics.find((m) => m.name === "TaskDuration")?.value ?? Number.NaN;
}

/** Whether every mounted card is (or, with false, not every card is) one the search finds. */
const searched = (expected: boolean) => {
  const labels = [...document.querySelectorAll('[role="button"][aria-label]')]
    .map((b) => b.getAttribute("aria-label")!)
    .filter((label) => /,\s\d+\smin,\s/.test(label));
  return labels.length > 0 && labels.every((label) => label.startsWith("Relámpago")) === expected;
};

async function main(): Promise<void> {
  const unavailable = browserRigUnavailable();
  if (unavailable !== null) throw new Error(unavailable);
  const r = await startRideRig();
  try {
    const { rig, button } = r;
    const page = rig.page;
    await signInWithFtp(r);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Performance.enable");

    let started = performance.now();
    await page.getByRole("tab", { name: s.tabs.library }).click();
    await button(CARD_LABEL).first().waitFor();
    const firstRender = performance.now() - started;
    const mounted = await button(CARD_LABEL).count();
    console.log(`library first render: ${ms(firstRender)}, ${mounted} cards mounted`);

    const search = page.getByPlaceholder(s.searchPlaceholder);
    const filtered: number[] = [];
    for (let i = 0; i < SEARCHES; i += 1) {
      await search.fill("");
      await page.waitForFunction(searched, false);
      await search.pressSequentially(RIDE_WORKOUT.search.slice(0, -1));
      started = performance.now();
      await search.press(RIDE_WORKOUT.search.at(-1)!);
      await page.waitForFunction(searched, true);
      filtered.push(performance.now() - started);
    }
    console.log(
      `last keystroke to the filtered grid (300 ms search delay included): median ${ms(quantile(filtered, 0.5))} over ${SEARCHES}`,
    );

    await button(RIDE_WORKOUT.card).click();
    await page.getByText(s.sessionOfflineReady).waitFor();
    await button(s.start).click();
    await linkSimulatedDevices(r);
    await button(s.preflight.confirm).click();
    await page.getByText(`● ${c.states.riding}`).waitFor({ timeout: 30_000 });

    console.log(`ride start: ${await settledMemory(cdp)}`);
    await page.evaluate(() => {
      const w = window as unknown as { __bench: { frames: number[]; updates: number } };
      w.__bench = { frames: [], updates: 0 };
      const root = document.getElementById("root")!;
      // One observer callback per rendered change of the screen.
      new MutationObserver(() => void (w.__bench.updates += 1)).observe(root, {
        subtree: true,
        childList: true,
        characterData: true,
        attributes: true,
      });
      let last = performance.now();
      const frame = (now: number) => {
        w.__bench.frames.push(now - last);
        last = now;
        requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
    const busyBefore = await taskSeconds(cdp);
    await page.waitForTimeout(RIDE_SECONDS * 1000);
    const busy = (await taskSeconds(cdp)) - busyBefore;
    const { frames, updates } = await page.evaluate(
      () => (window as unknown as { __bench: { frames: number[]; updates: number } }).__bench,
    );
    console.log(
      `cockpit over ${RIDE_SECONDS} s of riding: ${(updates / RIDE_SECONDS).toFixed(1)} screen updates/s, ` +
        `${ms((busy * 1000) / Math.max(1, updates))} main-thread time per update, ` +
        `${ms((busy * 1000) / RIDE_SECONDS)} per second`,
    );
    console.log(
      `cockpit frame interval: median ${ms(quantile(frames, 0.5))}, p99 ${ms(quantile(frames, 0.99))} over ${frames.length} frames`,
    );
    console.log(`ride end: ${await settledMemory(cdp)}`);

    await endEarly(r, async () => {
      started = performance.now();
    });
    await page.getByText(s.results.outcomes.ended_early).waitFor({ timeout: 30_000 });
    console.log(
      `end to results (ending choices and saving included): ${ms(performance.now() - started)}`,
    );

    await button(s.results.done).click();
    await page.getByRole("tab", { name: s.history.title }).click();
    const row = button(/, tiempo activo \d+:\d\d$/);
    const reopened: number[] = [];
    for (let i = 0; i < REOPENS; i += 1) {
      await row.waitFor();
      started = performance.now();
      await row.click();
      await page.getByText(s.results.averagePower).waitFor();
      reopened.push(performance.now() - started);
      await button(s.results.done).click();
    }
    console.log(
      `results from history: median ${ms(quantile(reopened, 0.5))}, p99 ${ms(quantile(reopened, 0.99))} over ${REOPENS}`,
    );
    rig.assertClean();
  } finally {
    await r.close();
  }
}

await main();
