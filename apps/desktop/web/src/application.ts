import { connectRideFinalizer } from "@corvanta/mobile/finalizer";
import { connectInterfaceLocale, initRiderStore } from "@corvanta/mobile/rider";
import { mountApp } from "@corvanta/mobile/shell";
import {
  getInterfaceLocale,
  notifyInterfaceLocaleChanged,
  setInterfaceLocaleProvider,
  subscribeInterfaceLocale,
} from "@corvanta/mobile/strings";

import { NO_RIDE_NAVIGATION, NO_RIDE_SYNC, NO_SESSION_STORE } from "./appPorts";
import { clientPlatform } from "./platform";
import { createNativeLocalStoreDependencies, editable } from "./ports";
import { installShims } from "./shims";

// Starts the application once the host is known: the rider store becomes the source of the
// interface locale, the shims follow it, and the application renders into the root element with
// the bridge's ports; its root layout starts the stores.
export async function startApplication(root: () => HTMLElement | null): Promise<void> {
  const element = root();
  if (!element) throw new Error("No root element");
  connectInterfaceLocale({ setInterfaceLocaleProvider, notifyInterfaceLocaleChanged });
  const shims = await installShims({ locale: { getInterfaceLocale, subscribeInterfaceLocale } });
  const store = createNativeLocalStoreDependencies();
  connectRideFinalizer({
    fileSystem: store.fileSystem,
    random: store.random,
    clock: store.clock,
    // Without a ride screen no ride ever holds navigation.
    rideActive: () => false,
  });
  mountApp(element, {
    platform: clientPlatform() ?? "macos",
    ...shims,
    editable,
    localStore: store,
    starters: {
      riderStore: () => void initRiderStore(store),
      session: () => undefined,
    },
    auth: NO_SESSION_STORE,
    ride: NO_RIDE_NAVIGATION,
    rideSync: NO_RIDE_SYNC,
  });
}
