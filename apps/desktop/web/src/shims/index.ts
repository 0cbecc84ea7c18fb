import { getCurrentWindow } from "../window";
import { defaultInvoke, type Invoke } from "../ports/invoke";
import { createAlert } from "./alert";
import { createCloseGuard, NO_RIDE, type CloseGuardRide } from "./closeGuard";
import { blockReloadKeys, createBackHandler } from "./keys";
import { createLinking, createShare } from "./links";

export interface LocaleSource {
  getInterfaceLocale(): string;
  subscribeInterfaceLocale(listener: () => void): () => void;
}

export interface ShimDependencies {
  readonly locale: LocaleSource;
  readonly page?: Document;
  readonly invoke?: Invoke;
}

let ridePort: CloseGuardRide = NO_RIDE;

// The cockpit installs the ride's view for the close guard.
export function setCloseGuardRide(port: CloseGuardRide): void {
  ridePort = port;
}

// Re-points the platform services to the host: dialogs, links, sharing, the back button, the
// document language, reload keys and the window's close guard.
export async function installShims(deps: ShimDependencies) {
  const page = deps.page ?? document;
  const invoke = deps.invoke ?? defaultInvoke;
  const backHandler = createBackHandler();
  const setLanguage = () => {
    page.documentElement.lang = deps.locale.getInterfaceLocale();
  };
  setLanguage();
  deps.locale.subscribeInterfaceLocale(setLanguage);
  page.addEventListener("keydown", (event) => {
    blockReloadKeys(event);
    backHandler.handleKey(event, page);
  });
  const window = getCurrentWindow();
  const guard = createCloseGuard({
    ride: () => ridePort,
    locale: () => deps.locale.getInterfaceLocale(),
    destroyWindow: () => window.destroy(),
    invoke,
  });
  await window.onCloseRequested(guard);
  return {
    Alert: createAlert(invoke),
    Linking: createLinking(invoke),
    Share: createShare(invoke),
    BackHandler: backHandler,
  };
}

export { createAlert } from "./alert";
export type { AlertButton } from "./alert";
export { createCloseGuard, NO_RIDE } from "./closeGuard";
export type { CloseGuardDependencies, CloseGuardRide } from "./closeGuard";
export { blockReloadKeys, createBackHandler } from "./keys";
export type { BackEvent, BackHandlerFn } from "./keys";
export { createLinking, createShare } from "./links";
export type { ShareAction } from "./links";
