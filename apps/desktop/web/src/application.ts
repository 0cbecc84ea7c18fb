import { sha256Bytes } from "@corvanta/domain";
import { boundAuthSession, subscribeAuth } from "@corvanta/mobile/auth";
import { createSupabaseRideSyncRemote } from "@corvanta/mobile/backend";
import { createBleSession, createRememberedDevicePort } from "@corvanta/mobile/ble";
import { connectCatalogCache, currentCatalog } from "@corvanta/mobile/catalog";
import "@corvanta/mobile/generated/startup";
import "@corvanta/mobile/catalog/startup";
import { connectVoiceCoachPorts, startVoiceCoach } from "@corvanta/mobile/coach";
import {
  getCockpitIntentPort,
  getCockpitStore,
  rideBlocksNavigation,
} from "@corvanta/mobile/cockpit";
import { connectRideFinalizer } from "@corvanta/mobile/finalizer";
import { connectGeneratedWorkouts, generatedForQueue } from "@corvanta/mobile/generated";
import { connectPreflight } from "@corvanta/mobile/preflight";
import { settleReleases, trackRelease } from "@corvanta/mobile/ride";
import { connectInterfaceLocale, initRiderStore } from "@corvanta/mobile/rider";
import {
  connectRideSession,
  createAppStatePort,
  getRideSessionHost,
} from "@corvanta/mobile/session";
import { mountApp } from "@corvanta/mobile/shell";
import {
  getInterfaceLocale,
  notifyInterfaceLocaleChanged,
  setInterfaceLocaleProvider,
  subscribeInterfaceLocale,
} from "@corvanta/mobile/strings";
import { connectAccountBackups, connectRideSync, triggerRideSync } from "@corvanta/mobile/sync";
import "@corvanta/mobile/sync/startup";

import { cockpitNavigation, facadeAuth, facadeRideSync } from "./appPorts";
import { startNativeAuth } from "./auth";
import { clientPlatform } from "./platform";
import {
  createNativeLocalStoreDependencies,
  createNativeWebRtcTransport,
  createPreflightPorts,
  createRideResources,
  createTransport,
  editable,
  File,
  keyboardControl,
  nativeAudio,
  Paths,
  shareAsync,
  shareBackup,
} from "./ports";
import { installShims, setCloseGuardRide } from "./shims";

// Starts the application once the host is known: the rider store becomes the source of the
// interface locale, the shims follow it, the ride session host gets the host's Bluetooth and
// keep-awake, the finalizer, the preflight and the close guard ask it and the cockpit, and the
// application renders into the root element with the bridge's ports; its root layout starts the
// rider store and restores the rider's session (signing out releases the ride session and resets
// the cockpit).
function catalogSource() {
  const catalog = currentCatalog();
  return catalog.kind === "ready" ? catalog.source : null;
}

export async function startApplication(root: () => HTMLElement | null): Promise<void> {
  const element = root();
  if (!element) throw new Error("No root element");
  connectInterfaceLocale({ setInterfaceLocaleProvider, notifyInterfaceLocaleChanged });
  const shims = await installShims({ locale: { getInterfaceLocale, subscribeInterfaceLocale } });
  const store = createNativeLocalStoreDependencies();
  const appState = createAppStatePort();
  connectRideSession({
    resources: createRideResources(() => createTransport()),
    createBleSession,
    createRememberedDevicePort,
    localStore: store,
    appState,
  });
  const host = getRideSessionHost();
  connectRideFinalizer({
    fileSystem: store.fileSystem,
    random: store.random,
    clock: store.clock,
    rideActive: () => host.current()?.ride.isActive() ?? false,
  });
  setCloseGuardRide({
    read: () => {
      const snapshot = getCockpitStore().getSnapshot();
      return {
        blocksNavigation: rideBlocksNavigation(snapshot),
        phase: snapshot.engine?.phase ?? null,
      };
    },
    requestEnd: () => getCockpitIntentPort().dispatch({ kind: "requestEnd" }),
    release: () => host.release(),
  });
  connectPreflight({
    ...createPreflightPorts({ fileSystem: store.fileSystem, catalog: catalogSource }),
    host,
    appState,
    releases: { track: trackRelease, settle: settleReleases },
  });
  connectCatalogCache({ fileSystem: store.fileSystem, boundSession: boundAuthSession });
  connectRideSync({
    platform: clientPlatform,
    boundSession: boundAuthSession,
    remoteFor: (client) => createSupabaseRideSyncRemote(client, { sha256Bytes }),
    store,
    generated: generatedForQueue,
  });
  connectAccountBackups({ boundSession: boundAuthSession, subscribeSession: subscribeAuth, shareBackup });
  mountApp(element, {
    platform: clientPlatform() ?? "macos",
    ...shims,
    editable,
    keyboardControl,
    localStore: store,
    files: { File, Paths, shareAsync },
    starters: {
      riderStore: () => void initRiderStore(store),
      session: () =>
        void startNativeAuth({
          releaseRideSession: () => host.release(),
          resetCockpit: () => getCockpitStore().reset(),
        }),
    },
    auth: facadeAuth(),
    ride: cockpitNavigation(getCockpitStore),
    rideSync: facadeRideSync(),
  });
  connectGeneratedWorkouts({ localStore: store, triggerRideSync });
  connectVoiceCoachPorts({ audio: nativeAudio(), createTransport: createNativeWebRtcTransport() });
  startVoiceCoach({ appState });
}
