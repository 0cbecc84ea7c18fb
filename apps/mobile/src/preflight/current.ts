import { sha256Text } from "@corvanta/domain";
import type { RideFinalizer } from "../finalizer/finalizer";
import { getCurrentFtp } from "../rider/currentFtp";
import { getRiderStoreState } from "../rider/store";
import { getStrings } from "../strings";
import { getInterfaceLocale } from "../strings/locale";
import { createPreflightController, type PreflightController } from "./controller";
import type { PreflightCatalog, PreflightFtp, PreflightHost, PreflightPorts, PreflightTarget } from "./ports";
import type { ReleaseTracking } from "./refresh";

/** The application's state as the preflight follows it. */
export interface AppStatePort {
  current(): string;
  subscribe(listener: (state: string) => void): () => void;
}

/** What the platform gives the preflight; the desktop entry connects these once. */
export interface NativePreflightPorts {
  /** The ride session host, until a caller passes its own. */
  readonly host?: PreflightHost;
  readonly catalog: () => PreflightCatalog | null;
  readonly availableBytes: () => Promise<number>;
  readonly finalizer: () => Pick<RideFinalizer, "inspectPendingRecording" | "finalizePendingRide" | "discardPendingRecording">;
  /** Opens the Bluetooth privacy pane. */
  readonly openOsSettings: () => Promise<void>;
  /** A vibration of ms, or a pattern of ms. */
  readonly vibrate: (pattern: number | readonly number[]) => void;
  /** Speaks a text through a live region. */
  readonly announce: (text: string) => void;
  readonly appState?: AppStatePort;
  readonly releases?: ReleaseTracking;
  readonly now?: () => number;
  readonly wallNow?: () => number;
}

let connected: NativePreflightPorts | null = null;

/** Connects the platform's ports; later native controllers use them. */
export function connectPreflight(ports: NativePreflightPorts): void {
  connected = ports;
}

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
  const native = connected;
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
