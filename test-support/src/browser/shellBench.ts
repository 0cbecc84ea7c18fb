// Prints what the shell costs in Chromium on the built bundle: load to sign-in, load to the tabs with
// a stored session, tab switches (median, p99) with the heap after garbage collection over 200
// switches, and the Profile tab with 500 FTP records.
// Run after tools/build: CORVANTA_HARNESS=build/apps/desktop/src/main/corvanta-harness
// CORVANTA_TEST_PKI=build/apps/desktop/tests/support/pki npm run bench -w @corvanta/test-support
import { performance } from "node:perf_hooks";
import { createNativeLocalStoreDependencies } from "../../../apps/desktop/web/src/ports/localStore";
import { createRiderStore } from "../../../apps/mobile/src/rider/riderStore";
import { startFakeBackend } from "../backend/index";
import { startHostRig, type HostRig } from "../hostRig";
import { MemoryStore } from "../memoryStore";
import { browserRigUnavailable, startBrowserRig, type BrowserRig } from "./index";

const LOADS = 10;
const SWITCHES = 200;
const FTP_RECORDS = 500;
const HOST_COMMANDS = [
  "local_store",
  "secret_read",
  "secret_write",
  "secret_delete",
  "rider_call",
  "cancel_call",
];
const EMAIL = "bench@example.com";
const PASSWORD = "bench password";

const ms = (value: number) => `${value.toFixed(1)} ms`;
const quantile = (values: readonly number[], q: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]!;
};

async function timed(rig: BrowserRig, ready: () => Promise<void>): Promise<number> {
  const started = performance.now();
  await rig.open();
  await ready();
  return performance.now() - started;
}

async function hostRig(host: HostRig) {
  return startBrowserRig({ forward: { invoke: host.invoke, commands: HOST_COMMANDS } });
}

async function main(): Promise<void> {
  const unavailable = browserRigUnavailable();
  if (unavailable !== null) throw new Error(unavailable);

  const signIn: number[] = [];
  const fresh = await startBrowserRig({ store: new MemoryStore() });
  for (let i = 0; i < LOADS; i += 1) {
    signIn.push(
      await timed(fresh, () =>
        fresh.page.getByRole("heading", { name: "Inicia sesión" }).waitFor(),
      ),
    );
  }
  fresh.assertClean();
  await fresh.close();
  console.log(`load to sign-in: median ${ms(quantile(signIn, 0.5))} over ${LOADS}`);

  const backend = await startFakeBackend();
  backend.addUser(EMAIL, PASSWORD);
  const host = await startHostRig({
    args: ["--backend-port", String(backend.port), "--backend-ca", backend.caFile],
  });
  try {
    let rig = await hostRig(host);
    await rig.open();
    await rig.page.getByLabel("Correo", { exact: true }).fill(EMAIL);
    await rig.page.getByLabel("Contraseña", { exact: true }).fill(PASSWORD);
    await rig.page.getByRole("button", { name: "Entrar", exact: true }).click();
    await rig.page.getByRole("button", { name: "Ahora no", exact: true }).click();
    const tab = (name: string) => rig.page.getByRole("tab", { name });
    await tab("Perfil").waitFor();

    const stored: number[] = [];
    for (let i = 0; i < LOADS; i += 1) stored.push(await timed(rig, () => tab("Perfil").waitFor()));
    console.log(
      `load to the tabs with a stored session: median ${ms(quantile(stored, 0.5))} over ${LOADS}`,
    );

    const cdp = await rig.page.context().newCDPSession(rig.page);
    const switches: number[] = [];
    for (let i = 0; i < SWITCHES; i += 1) {
      // History and Profile: the tabs whose route files exist in every build.
      const n = i % 2 === 0 ? 4 : 5;
      const started = performance.now();
      await rig.page.keyboard.press(`Meta+Digit${n}`);
      await rig.page.waitForFunction(
        (index) =>
          document.querySelectorAll('[role="tab"]')[index]?.getAttribute("aria-selected") ===
          "true",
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

    const rider = createRiderStore();
    await rider.initRiderStore(createNativeLocalStoreDependencies(host.invoke));
    for (let i = 0; i < FTP_RECORDS; i += 1) {
      const saved = await rider.setManualFtp(i % 2 === 0 ? 200 : 220);
      if (!saved.ok) throw new Error(`FTP record ${i}: ${saved.failure.kind}`);
    }

    rig = await hostRig(host);
    await rig.open();
    await rig.page.getByRole("tab", { name: "Perfil" }).waitFor();
    const started = performance.now();
    await rig.page.keyboard.press("Meta+Digit5");
    await rig.page.getByText(`Historial · ${FTP_RECORDS}`).waitFor();
    const rendered = performance.now() - started;
    const opened = performance.now();
    await rig.page.getByText(`Historial · ${FTP_RECORDS}`).click();
    await rig.page.getByText(/· actual$/).waitFor();
    console.log(
      `Profile with ${FTP_RECORDS} FTP records: ${ms(rendered)} to render, ${ms(performance.now() - opened)} to open the history`,
    );
    rig.assertClean();
    await rig.close();
  } finally {
    await host.stop();
    await backend.close();
  }
}

await main();
