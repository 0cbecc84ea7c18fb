/// <reference types="vite/client" />
import "@corvanta/mobile/page.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import type { RideContent } from "@corvanta/domain";
import {
  createNativeLocalStoreDependencies,
  File,
  installShims,
  invoke,
  Paths,
  shareAsync,
} from "@corvanta/desktop";
import { localOptions, type QuickPreview } from "@corvanta/mobile/program";
import { createRiderStore, type Partition } from "@corvanta/mobile/rider";
import {
  Studio,
  studioCoachPorts,
  type StudioPorts,
  type StudioSource,
} from "@corvanta/mobile/screens/studio";
import { notifyInterfaceLocaleChanged, setInterfaceLocaleProvider } from "@corvanta/mobile/strings";

const locale = new URLSearchParams(location.search).get("locale") === "en" ? "en" : "es-MX";
const HASH = "ab".repeat(32);
const preview = (n: number, name: string, minutes: number, factor: number): QuickPreview => ({
  versionId: `01890a5d-ac96-7bbb-8bcc-${String(n).padStart(12, "0")}`,
  preview: { name, durationSeconds: minutes * 60, plannedIntensityFactor: factor },
  isStarter: true,
});
const PREVIEWS = [
  preview(1, "Rodada estable", 45, 0.62),
  preview(2, "Tempo corto", 30, 0.78),
  preview(3, "Umbral", 60, 0.86),
];
const source: StudioSource = {
  listPreviews: () => PREVIEWS,
  localCandidates: async () => new Set(PREVIEWS.map((p) => p.versionId)),
  getVersion: () => null,
  readLocal: async () => ({ content: { contentHash: HASH } as unknown as RideContent }),
};

async function partitionOf(): Promise<Partition> {
  const state = await createRiderStore().initRiderStore(createNativeLocalStoreDependencies());
  if (state.kind !== "ready") throw new Error(`rider store ${state.kind}`);
  return state.partition;
}

async function start(): Promise<void> {
  setInterfaceLocaleProvider(() => locale);
  notifyInterfaceLocaleChanged();
  const shims = await installShims({
    locale: { getInterfaceLocale: () => locale, subscribeInterfaceLocale: () => () => undefined },
    invoke,
  });
  const partition = await partitionOf();
  const ports: StudioPorts = {
    files: { File, Paths, shareAsync },
    Share: shims.Share,
    Linking: shims.Linking,
    now: () => Date.now(),
    randomUUID: () => crypto.randomUUID(),
  };
  const options = await localOptions(source, []);
  const opened = document.createElement("output");
  opened.id = "opened";
  document.body.append(opened);
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <Studio
        heading={locale === "en" ? "Today" : "Hoy"}
        partition={partition}
        source={source}
        rides={[]}
        options={options}
        now={new Date()}
        open={(path) => (opened.textContent = path)}
        ports={ports}
        coach={studioCoachPorts({ Alert: shims.Alert })}
        workouts={{ existing: [], build: () => null, save: async () => false, newId: () => "" }}
      />
    </StrictMode>,
  );
}

void start();
