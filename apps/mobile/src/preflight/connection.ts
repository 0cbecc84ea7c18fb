// What the platform connects once at start-up for the preflight; the controller, fetched as its own
// script chunk when a preflight opens, reads it.
import type { RideFinalizer } from "../finalizer/finalizer";
import type { AppStatePort } from "../session/appState";
import type { PreflightCatalog, PreflightHost } from "./ports";
import type { ReleaseTracking } from "./refresh";

/** What the platform gives the preflight; the desktop entry connects these once. */
export interface NativePreflightPorts {
  /** The ride session host, until a caller passes its own. */
  readonly host?: PreflightHost;
  readonly catalog: () => PreflightCatalog | null;
  readonly availableBytes: () => Promise<number>;
  readonly finalizer: () => Pick<
    RideFinalizer,
    "inspectPendingRecording" | "finalizePendingRide" | "discardPendingRecording"
  >;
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

/** The connected platform ports, or null before the platform connected them. */
export function connectedPreflightPorts(): NativePreflightPorts | null {
  return connected;
}
