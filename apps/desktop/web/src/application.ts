import { sha256Bytes } from "@corvanta/domain";
import { authActions, boundAuthSession, getAuthSnapshot, subscribeAuth } from "@corvanta/mobile/auth";
import { createSupabaseRideSyncRemote } from "@corvanta/mobile/backend";
import { connectCatalogCache } from "@corvanta/mobile/catalog";
import "@corvanta/mobile/catalog/startup";
import { connectRideFinalizer } from "@corvanta/mobile/finalizer";
import { connectPreflight } from "@corvanta/mobile/preflight";
import { connectInterfaceLocale, initRiderStore } from "@corvanta/mobile/rider";
import { mountApp } from "@corvanta/mobile/shell";
import {
  getInterfaceLocale,
  notifyInterfaceLocaleChanged,
  setInterfaceLocaleProvider,
  subscribeInterfaceLocale,
} from "@corvanta/mobile/strings";
import { connectAccountBackups, connectRideSync } from "@corvanta/mobile/sync";
import "@corvanta/mobile/sync/startup";

import { NO_RIDE_NAVIGATION, NO_RIDE_SYNC } from "./appPorts";
import { startNativeAuth } from "./auth";
import { clientPlatform } from "./platform";
import { createNativeLocalStoreDependencies, createPreflightPorts, editable, shareBackup } from "./ports";
import { installShims } from "./shims";

// Starts the application once the host is known: the rider store becomes the source of the
// interface locale, the shims follow it, the finalizer and the preflight get their desktop ports,
// and the application renders into the root element with the bridge's ports; its root layout
// starts the rider store and restores the rider's session.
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
  connectPreflight(createPreflightPorts({ fileSystem: store.fileSystem }));
  connectCatalogCache({ fileSystem: store.fileSystem, boundSession: boundAuthSession });
  connectRideSync({
    platform: clientPlatform,
    boundSession: boundAuthSession,
    remoteFor: (client) => createSupabaseRideSyncRemote(client, { sha256Bytes }),
    store,
  });
  connectAccountBackups({ boundSession: boundAuthSession, subscribeSession: subscribeAuth, shareBackup });
  mountApp(element, {
    platform: clientPlatform() ?? "macos",
    ...shims,
    editable,
    localStore: store,
    starters: {
      riderStore: () => void initRiderStore(store),
      // Without a ride screen there is no ride session to release and no cockpit to reset.
      session: () =>
        void startNativeAuth({ releaseRideSession: async () => undefined, resetCockpit: () => undefined }),
    },
    auth: { getSnapshot: getAuthSnapshot, subscribe: subscribeAuth, actions: authActions },
    ride: NO_RIDE_NAVIGATION,
    rideSync: NO_RIDE_SYNC,
  });
}
