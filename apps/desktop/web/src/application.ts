import { connectVoiceCoachPorts } from "@corvanta/mobile/coach";
import { connectRideFinalizer } from "@corvanta/mobile/finalizer";
import { connectGeneratedWorkouts } from "@corvanta/mobile/generated";
import { connectInterfaceLocale, initRiderStore } from "@corvanta/mobile/rider";
import { connectPreflight } from "@corvanta/mobile/preflight";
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
  createNativeWebRtcTransport,
  createPreflightPorts,
  nativeAudio,
} from "./ports";
import { installShims } from "./shims";

// Starts the application once the host is known: the rider store becomes the source of the
// interface locale, the shims follow it, the local document store opens through the host, the
// finalizer, the preflight, the generated workouts and the voice coach get their desktop ports, the rider's session is restored, and the
// start screen renders into the root element.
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
  connectPreflight(createPreflightPorts({ fileSystem: store.fileSystem }));
  // Without the ride sync a generated-workout change starts no run.
  connectGeneratedWorkouts({ localStore: store, triggerRideSync: () => undefined });
  connectVoiceCoachPorts({ audio: nativeAudio(), createTransport: createNativeWebRtcTransport() });
  void initRiderStore(store);
  // Without a ride screen there is no ride session to release and no cockpit to reset.
  startNativeAuth({ releaseRideSession: async () => undefined, resetCockpit: () => undefined });
  mountApp(element);
}
