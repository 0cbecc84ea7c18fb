import { createBleSession, createRememberedDevicePort } from "@corvanta/mobile/ble";
import {
  getCockpitIntentPort,
  getCockpitStore,
  rideBlocksNavigation,
} from "@corvanta/mobile/cockpit";
import { connectRideFinalizer } from "@corvanta/mobile/finalizer";
import { connectPreflight } from "@corvanta/mobile/preflight";
import { settleReleases, trackRelease } from "@corvanta/mobile/ride";
import { connectInterfaceLocale, initRiderStore } from "@corvanta/mobile/rider";
import {
  connectRideSession,
  createAppStatePort,
  getRideSessionHost,
} from "@corvanta/mobile/session";
import { mountApp } from "@corvanta/mobile/start";
import {
  getInterfaceLocale,
  notifyInterfaceLocaleChanged,
  setInterfaceLocaleProvider,
  subscribeInterfaceLocale,
} from "@corvanta/mobile/strings";

import { startNativeAuth } from "./auth";
import {
  createNativeLocalStoreDependencies,
  createPreflightPorts,
  createRideResources,
  createTransport,
} from "./ports";
import { installShims, setCloseGuardRide } from "./shims";

// Starts the application once the host is known: the rider store becomes the source of the
// interface locale, the shims follow it, the local document store opens through the host, the
// ride session host gets the host's Bluetooth and keep-awake, the finalizer, the preflight and
// the close guard ask it and the cockpit, the rider's session is restored (signing out releases
// the ride session and resets the cockpit), and the start screen renders into the root element.
export async function startApplication(root: () => HTMLElement | null): Promise<void> {
  const element = root();
  if (!element) throw new Error("No root element");
  connectInterfaceLocale({ setInterfaceLocaleProvider, notifyInterfaceLocaleChanged });
  await installShims({ locale: { getInterfaceLocale, subscribeInterfaceLocale } });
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
    ...createPreflightPorts({ fileSystem: store.fileSystem }),
    host,
    appState,
    releases: { track: trackRelease, settle: settleReleases },
  });
  void initRiderStore(store);
  startNativeAuth({
    releaseRideSession: () => host.release(),
    resetCockpit: () => getCockpitStore().reset(),
  });
  mountApp(element);
}
