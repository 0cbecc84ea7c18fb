import {
  getCockpitIntentPort,
  getCockpitStore,
  rideBlocksNavigation,
} from "@corvanta/mobile/cockpit";
import { connectRideFinalizer } from "@corvanta/mobile/finalizer";
import { connectInterfaceLocale, initRiderStore } from "@corvanta/mobile/rider";
import { getRideSessionHost } from "@corvanta/mobile/session";
import { mountApp } from "@corvanta/mobile/start";
import {
  getInterfaceLocale,
  notifyInterfaceLocaleChanged,
  setInterfaceLocaleProvider,
  subscribeInterfaceLocale,
} from "@corvanta/mobile/strings";

import { createNativeLocalStoreDependencies } from "./ports";
import { installShims, setCloseGuardRide } from "./shims";

// Starts the application once the host is known: the rider store becomes the source of the
// interface locale, the shims follow it, the local document store opens through the host, the
// ride session host and cockpit answer the finalizer and the close guard, and the start screen
// renders into the root element.
export async function startApplication(root: () => HTMLElement | null): Promise<void> {
  const element = root();
  if (!element) throw new Error("No root element");
  connectInterfaceLocale({ setInterfaceLocaleProvider, notifyInterfaceLocaleChanged });
  await installShims({ locale: { getInterfaceLocale, subscribeInterfaceLocale } });
  const store = createNativeLocalStoreDependencies();
  connectRideFinalizer({
    fileSystem: store.fileSystem,
    random: store.random,
    clock: store.clock,
    rideActive: () => getRideSessionHost().current()?.ride.isActive() ?? false,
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
    release: () => getRideSessionHost().release(),
  });
  void initRiderStore(store);
  mountApp(element);
}
