// The studio hub in Chromium under the host's policy: the page mounts `Studio` over the bridge,
// whose file, share and link commands go to the built harness with scripted dialogs.
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, expect, it } from "vitest";
import { allOf, describeWith, harness } from "../components";
import { startHostRig, type HostRig } from "../hostRig";
import { browserRig, startBrowserRig, type BrowserRig } from "./index";

const PAGE = fileURLToPath(new URL("./studio/", import.meta.url));
const DIST = fileURLToPath(new URL("../../../test-output/studio-dist/", import.meta.url));
const NOW = new Date("2025-03-30T10:00:00+02:00");
const FORWARDED = ["import_training", "save_calendar", "share_invitation", "open_link"];

const TEXTS = {
  en: {
    calendar: "Calendar",
    minutes: "Minutes",
    log: "Log outdoor ride",
    duplicate: "Possible duplicate",
    confirm: "Confirm",
    scheduled: "Scheduled · Rodada estable",
    more: "More",
    integrations: "Integrations",
    saveIcs: "Save ICS",
    saved: "Calendar saved.",
    importActivities: "Import activities",
    skipped: "Possible duplicates skipped · 0",
    close: "Close",
    done: "Saved",
  },
  "es-MX": {
    calendar: "Calendario",
    minutes: "Minutos",
    log: "Registrar salida",
    duplicate: "Posible duplicado",
    confirm: "Confirmar",
    scheduled: "Programada · Rodada estable",
    more: "Más",
    integrations: "Integraciones",
    saveIcs: "Guardar ICS",
    saved: "Calendario guardado.",
    importActivities: "Importar actividades",
    skipped: "Posibles duplicados omitidos · 0",
    close: "Cerrar",
    done: "Guardado",
  },
} as const;

describeWith("the studio hub in Chromium", allOf(browserRig(), harness()), () => {
  const hosts: HostRig[] = [];
  let rig: BrowserRig | null = null;

  beforeAll(async () => {
    const { build } = await import("vite");
    await build({ configFile: join(PAGE, "vite.config.ts"), build: { outDir: DIST } });
  }, 180_000);
  afterAll(async () => {
    await rig?.close();
    for (const host of hosts.splice(0)) await host.stop();
  });

  it.each([
    ["en", { width: 1280, height: 840 }],
    ["es-MX", { width: 860, height: 620 }],
  ] as const)("books, logs, saves and imports (%s at %o)", async (locale, viewport) => {
    const t = TEXTS[locale];
    const dir = mkdtempSync(join(tmpdir(), "corvanta-studio-"));
    const csv = join(dir, "rides.csv");
    writeFileSync(csv, "date,minutes\n2025-03-27,75\n2025-03-28,40\n");
    const host = await startHostRig({ args: ["--save-dialog-dir", dir, "--open-file", csv] });
    hosts.push(host);
    await rig?.close();
    rig = await startBrowserRig({
      dist: DIST,
      viewport,
      locale,
      timezoneId: "Europe/Madrid",
      forward: { invoke: host.invoke, commands: FORWARDED },
    });
    const { page } = rig;
    page.setDefaultTimeout(8_000);
    await page.clock.install({ time: NOW });
    await page.goto(`${rig.origin}/index.html?locale=${locale}`);
    const button = (name: string) => page.getByRole("button", { name, exact: true });

    await button(t.more).waitFor();
    await rig.screenshot(`studio-home-${locale}-${viewport.width}`);
    await button(t.calendar).click();
    await button(t.log).click();
    await page.getByText("60 min · Manual").waitFor();
    await page.getByLabel(t.minutes, { exact: true }).fill("61");
    await button(t.log).click();
    await expect.poll(() => page.getByTestId("calendar-message").textContent()).toBe(t.duplicate);
    await page.getByRole("button", { name: "Rodada estable" }).first().click();
    await button(t.confirm).click();
    await expect.poll(() => page.getByTestId("calendar-booking").textContent()).toBe(t.scheduled);
    await rig.screenshot(`studio-calendar-${locale}-${viewport.width}`);

    await button(t.close).click();
    await button(t.more).click();
    await page.getByText(t.integrations, { exact: true }).click();
    await button(t.saveIcs).click();
    await page.getByText(t.saved).waitFor();
    const ics = readFileSync(join(dir, "Corvanta.ics"), "utf8");
    expect(ics).toContain("DTSTART;VALUE=DATE:20250330\r\n");
    expect(ics).toContain("SUMMARY:Corvanta 01890a5d-ac96-7bbb-8bcc-000000000001\r\n");

    await button(t.importActivities).click();
    await page.getByText(t.skipped).waitFor();
    await page.getByText("2025-03-27 · 75 min").waitFor();
    await button(t.confirm).click();
    await page.getByText(t.done, { exact: true }).waitFor();
    await rig.screenshot(`studio-exchange-${locale}-${viewport.width}`);
    rig.assertClean();
  });
});
