// The steps of a ride in the built application on the Chromium rig, over a harness with simulated
// devices and the fake backend with the generated catalog: shared by the ride flow test and bench.
import type { Locator } from "playwright-core";
import { esMX } from "../../../apps/mobile/src/strings/es-MX";
import { generatedCatalogRows, startFakeBackend, type FakeBackend } from "../backend/index";
import { startHostRig, type HostRig } from "../hostRig";
import { startBrowserRig, type BrowserRig } from "./index";

// The commands the harness answers for the page: the store, the vault, the backend, Bluetooth
// (its simulated trainer and strap) and keep-awake.
const RIDE_HOST_COMMANDS = [
  "local_store",
  "secret_read",
  "secret_write",
  "secret_delete",
  "rider_call",
  "cancel_call",
  "provider_sign_in",
  "ble_open",
  "ble_operation",
  "keep_awake",
];

const EMAIL = "rider@example.com";
const PASSWORD = "long password";

/** A four-minute workout of the generated catalog, found by searching without the accent. */
export const RIDE_WORKOUT = {
  search: "relampago",
  name: "Relámpago escalonada",
  card: /^Relámpago escalonada, 4 min/,
} as const;

const s = esMX;
const c = esMX.cockpit;

export interface RideRig {
  readonly backend: FakeBackend;
  readonly host: HostRig;
  readonly rig: BrowserRig;
  /** A button by its exact accessible name, or by a pattern. */
  button(name: string | RegExp): Locator;
  close(): Promise<void>;
}

/** The fake backend with the catalog and a rider, the harness with simulated devices, and Chromium. */
export async function startRideRig(): Promise<RideRig> {
  const backend = await startFakeBackend({ catalog: generatedCatalogRows() });
  let host: HostRig | null = null;
  try {
    backend.addUser(EMAIL, PASSWORD);
    host = await startHostRig({
      args: [
        "--simulated-devices",
        "--backend-port",
        String(backend.port),
        "--backend-ca",
        backend.caFile,
      ],
    });
    const rig = await startBrowserRig({
      forward: { invoke: host.invoke, commands: RIDE_HOST_COMMANDS },
    });
    const started = host;
    return {
      backend,
      host: started,
      rig,
      button: (name) => rig.page.getByRole("button", { name, exact: typeof name === "string" }),
      async close() {
        await rig.close();
        await started.stop();
        await backend.close();
      },
    };
  } catch (error) {
    await host?.stop();
    await backend.close();
    throw error;
  }
}

/** Opens the application, signs the rider in (declining cloud rides) and sets an FTP of 250 W. */
export async function signInWithFtp({ rig, button }: RideRig): Promise<void> {
  const page = rig.page;
  await rig.open();
  await page.getByRole("heading", { name: s.auth.signInTitle }).waitFor();
  await page.getByLabel(s.auth.email, { exact: true }).fill(EMAIL);
  await page.getByLabel(s.auth.password, { exact: true }).fill(PASSWORD);
  await button(s.auth.signIn).click();
  await button(s.cloud.notNow).click();
  await page.getByRole("tab", { name: s.tabs.settings }).waitFor();
  await page.keyboard.press("Meta+5");
  await page.getByLabel(s.settings.ftpInputLabel, { exact: true }).fill("250");
  await button(s.settings.saveFtp).click();
  await page.getByText(/^250\sW$/).waitFor();
}

/** In the preflight: links the simulated trainer and strap. */
export async function linkSimulatedDevices({ rig, button }: RideRig): Promise<void> {
  await button(s.preflight.actions.scan).click();
  await button(/^Conectar .*Trainer/)
    .first()
    .click();
  await rig.page.getByText(/^Corvanta Sim Trainer · \d+–\d+ W$/).waitFor();
  await button(s.preflight.actions["scan-hr"]).click();
  await button(/^Conectar .*HR/)
    .first()
    .click();
  await rig.page.getByText(s.preflight.reasons["hr-connected"]).waitFor();
}

/** The whole number shown after a cockpit figure's label, or null. */
export async function figureAfter(rig: BrowserRig, label: string): Promise<number | null> {
  const text = await rig.page.evaluate(() => document.body.innerText);
  const lines = text.split("\n");
  const at = lines.lastIndexOf(label);
  const value = at < 0 ? undefined : lines[at + 1];
  return value !== undefined && /^\d+$/.test(value) ? Number(value) : null;
}

/** Pauses with Space, runs `paused`, then ends and saves the ride as ended early. */
export async function endEarly(
  { rig, button }: RideRig,
  paused: () => Promise<unknown> = async () => undefined,
): Promise<void> {
  await rig.page.keyboard.press("Space");
  await rig.page.getByText(`|| ${c.states.paused}`).waitFor();
  await paused();
  await button(c.controls.end).click();
  await button(c.controls["save-ended-early"]).click();
}
