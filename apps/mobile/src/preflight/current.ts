import { sha256Text } from "@corvanta/domain";
import { getCurrentFtp } from "../rider/currentFtp";
import { getRiderStoreState } from "../rider/store";
import type { AppStatePort } from "../session/appState";
import { getStrings } from "../strings";
import { getInterfaceLocale } from "../strings/locale";
import { connectedPreflightPorts } from "./connection";
import { createPreflightController, type PreflightController } from "./controller";
import type { PreflightFtp, PreflightHost, PreflightPorts, PreflightTarget } from "./ports";

/** The rider store's current FTP, with its record's source. */
export function riderCurrentFtp(): PreflightFtp | null {
  const ftp = getCurrentFtp();
  if (ftp === null) return null;
  const state = getRiderStoreState();
  const record = state.kind === "ready" ? state.currentFtp : null;
  return record !== null && record.id === ftp.recordId
    ? { ftpWatts: ftp.ftpWatts, recordId: ftp.recordId, source: record.source }
    : { ftpWatts: ftp.ftpWatts, recordId: ftp.recordId };
}

const GO_PATTERN = Object.freeze([0, 80, 60, 80]);
const NUMBER_VIBRATION_MS = 35;

/** The preflight over the connected platform ports; while mounted it follows the application's state. */
export function createNativePreflightController(
  versionId: string,
  navigate: (target: PreflightTarget) => void,
  host?: PreflightHost,
): PreflightController {
  const native = connectedPreflightPorts();
  if (native === null) throw new Error("Preflight ports are not connected.");
  const sessionHost = host ?? native.host;
  if (sessionHost === undefined) throw new Error("Ride session host unavailable.");
  const ports: PreflightPorts = {
    host: sessionHost,
    catalog: native.catalog,
    currentFtp: riderCurrentFtp,
    sha256Text,
    availableBytes: native.availableBytes,
    inspectRecording: () => native.finalizer().inspectPendingRecording(),
    finalizeRecording: (id) => native.finalizer().finalizePendingRide(id),
    discardRecording: (id) => native.finalizer().discardPendingRecording(id),
    checkBlePermissions: async () => "not-applicable",
    requestBlePermissions: async () => "not-applicable",
    readNotificationPermission: async () => "active",
    requestNotificationPermission: async () => "active",
    now: native.now ?? (() => performance.now()),
    wallNow: native.wallNow ?? (() => Date.now()),
    haptic: (n) => native.vibrate(n === 0 ? GO_PATTERN : NUMBER_VIBRATION_MS),
    announce: (n) => native.announce(n === 0 ? getStrings(getInterfaceLocale()).preflight.go : String(n)),
    openOsSettings: native.openOsSettings,
    navigate,
  };
  const controller = createPreflightController(versionId, ports, { releases: native.releases });
  let unsubscribe: (() => void) | null = null;
  const follow = (appState: AppStatePort) => {
    let last = appState.current();
    return appState.subscribe((state) => {
      const wasActive = last === "active";
      last = state;
      if (wasActive && state !== "active") controller.cancel();
      else if (!wasActive && state === "active") void controller.foreground();
    });
  };
  return {
    ...controller,
    async mount() {
      unsubscribe?.();
      unsubscribe = native.appState === undefined ? null : follow(native.appState);
      await controller.mount();
    },
    async detach() {
      unsubscribe?.();
      unsubscribe = null;
      await controller.detach();
    },
  };
}
