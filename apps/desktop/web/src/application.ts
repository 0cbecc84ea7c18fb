import { connectCatalogCache } from "@corvanta/mobile/catalog";
import "@corvanta/mobile/catalog/startup";
import { connectAccountBackups } from "@corvanta/mobile/sync";
import "@corvanta/mobile/sync/startup";
import { connectRideFinalizer } from "@corvanta/mobile/finalizer";
import { connectInterfaceLocale, initRiderStore } from "@corvanta/mobile/rider";
import { mountApp } from "@corvanta/mobile/start";
import {
  getInterfaceLocale,
  notifyInterfaceLocaleChanged,
  setInterfaceLocaleProvider,
  subscribeInterfaceLocale,
} from "@corvanta/mobile/strings";

import { createNativeLocalStoreDependencies, shareBackup } from "./ports";
import { installShims } from "./shims";

// Starts the application once the host is known: the rider store becomes the source of the
// interface locale, the shims follow it, the local document store opens through the host, and
// the start screen renders into the root element.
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
    // Without a ride screen no ride ever holds navigation.
    rideActive: () => false,
  });
  // No sign-in store runs in this build yet, so catalog sessions beyond the starters stay remote.
  connectCatalogCache({ fileSystem: store.fileSystem, boundSession: () => null });
  connectAccountBackups({
    boundSession: () => null,
    subscribeSession: () => () => undefined,
    shareBackup,
  });
  void initRiderStore(store);
  mountApp(element);
}
