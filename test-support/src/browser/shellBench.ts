// Prints what the shell costs in Chromium on the built bundle: load to the auth gate, load to the
// tabs, tab switches (median, p99) and the heap after garbage collection over 200 switches.
// Run: npm run bench -w @corvanta/test-support (after tools/build).
import { performance } from "node:perf_hooks";
import { MemoryStore } from "../memoryStore";
import { browserRigUnavailable, startBrowserRig } from "./index";

const LOADS = 10;
const SWITCHES = 200;

const ms = (value: number) => `${value.toFixed(1)} ms`;
const quantile = (values: readonly number[], q: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]!;
};

async function timeLoad(store: () => MemoryStore, ready: string): Promise<number[]> {
  const times: number[] = [];
  for (let i = 0; i < LOADS; i += 1) {
    const rig = await startBrowserRig({ store: store() });
    const started = performance.now();
    await rig.open();
    await rig.page.getByText(ready).first().waitFor();
    times.push(performance.now() - started);
    rig.assertClean();
    await rig.close();
  }
  return times;
}

function unreachableStore(): MemoryStore {
  const store = new MemoryStore();
  store.inject((request) => request.op === "directory", { times: 1_000_000 });
  return store;
}

async function main(): Promise<void> {
  const unavailable = browserRigUnavailable();
  if (unavailable !== null) throw new Error(unavailable);

  const gate = await timeLoad(() => new MemoryStore(), "Inicia sesión");
  console.log(`load to sign-in: median ${ms(quantile(gate, 0.5))} over ${LOADS}`);
  const tabs = await timeLoad(unreachableStore, "Perfil");
  console.log(
    `load to the tabs (failed local store): median ${ms(quantile(tabs, 0.5))} over ${LOADS}`,
  );

  const rig = await startBrowserRig({ store: unreachableStore() });
  await rig.open();
  await rig.page.getByRole("tab", { name: "Perfil" }).waitFor();
  const cdp = await rig.page.context().newCDPSession(rig.page);
  const switches: number[] = [];
  for (let i = 0; i < SWITCHES; i += 1) {
    // History and Profile: the tabs whose route files exist in every build.
    const n = i % 2 === 0 ? 4 : 5;
    const started = performance.now();
    await rig.page.keyboard.press(`Meta+Digit${n}`);
    await rig.page.waitForFunction(
      (index) =>
        document.querySelectorAll('[role="tab"]')[index]?.getAttribute("aria-selected") === "true",
      n - 1,
    );
    switches.push(performance.now() - started);
  }
  await cdp.send("HeapProfiler.collectGarbage");
  const heap = (await cdp.send("Runtime.getHeapUsage")) as { usedSize: number };
  console.log(
    `tab switch (History ↔ Profile) over ${SWITCHES}: median ${ms(quantile(switches, 0.5))}, p99 ${ms(quantile(switches, 0.99))}`,
  );
  console.log(`heap after GC: ${(heap.usedSize / 1_048_576).toFixed(1)} MiB`);
  rig.assertClean();
  await rig.close();
}

await main();
