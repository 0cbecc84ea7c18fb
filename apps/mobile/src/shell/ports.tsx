import { createContext, useContext, type ReactNode } from "react";
import type { StudioPorts } from "../screens/studio/ports";
import type { LocalStoreDependencies } from "../storage/ports";
import type { InterfaceLocale } from "../strings/locale";
import type { AuthPort } from "./auth";
import type { ConsentValue } from "./gate";

/** The back-button stand-in: later registrations are asked first; a handler returns true when it took the press. */
export interface BackHandlerPort {
  addEventListener(event: "hardwareBackPress", handler: () => unknown): { remove(): void };
}

/** The ride as the shell sees it: the cockpit store's two navigation predicates. */
export interface RideNavigationPort {
  subscribe(listener: () => void): () => void;
  blocksNavigation(): boolean;
  hidesTabBar(): boolean;
}

/** The parts of the ride-sync snapshot the gate and the consent screen read. */
export interface RideSyncGateState {
  readonly consent: ConsentValue;
  readonly declined: boolean;
  readonly pending: "affirmed" | "withdrawn" | null;
  readonly choice: "idle" | "saving" | "pending" | "failed" | "session";
  readonly holdGate: boolean;
}

/** The cloud-rides policy text of one locale. */
export interface RideCloudPolicyText {
  readonly title: string;
  readonly paragraphs: readonly string[];
}

/** The ride sync as the shell reads it; the snapshot is null while there is no queue. */
export interface RideSyncPort {
  subscribe(listener: () => void): () => void;
  getSnapshot(): RideSyncGateState | null;
  affirm(locale: InterfaceLocale): Promise<unknown>;
  decline(): Promise<unknown>;
  policy(locale: InterfaceLocale): RideCloudPolicyText;
}

/** The modules started once when the root layout loads, in this order. */
export interface AppStarters {
  readonly riderStore: () => void;
  readonly session: () => void;
  readonly rideSync?: () => void;
}

/** Everything the application receives from its host, handed to `mountApp` in one record. */
export interface AppPorts {
  readonly platform: "macos" | "windows";
  readonly Linking: { openURL(url: string): Promise<unknown> };
  readonly Alert: {
    alert(
      title: string,
      message?: string,
      buttons?: readonly {
        text?: string;
        style?: "default" | "cancel" | "destructive";
        onPress?: () => void;
      }[],
    ): void;
  };
  readonly Share: { share(content: { readonly message?: string }): Promise<unknown> };
  readonly BackHandler: BackHandlerPort;
  /** Whether keyboard shortcuts must leave the event's target alone (it edits text). */
  readonly editable: (target: EventTarget | null) => boolean;
  /** The host's key map: the intent of the first enabled control a key code operates. */
  readonly keyboardControl: <I>(
    code: string,
    controls: readonly { readonly id: string; readonly enabled: boolean; readonly intent: I }[],
  ) => I | undefined;
  /** The host's file access for local data. */
  readonly localStore: LocalStoreDependencies;
  /** Picked files and files handed to the native save (calendars, FIT files). */
  readonly files: StudioPorts["files"];
  readonly starters: AppStarters;
  readonly auth: AuthPort;
  readonly ride: RideNavigationPort;
  readonly rideSync: RideSyncPort;
}

const AppPortsContext = createContext<AppPorts | null>(null);

/** Gives the screens below the host's ports. */
export function AppPortsProvider({ ports, children }: { ports: AppPorts; children?: ReactNode }) {
  return <AppPortsContext.Provider value={ports}>{children}</AppPortsContext.Provider>;
}

/** The host's ports; only inside `mountApp` (or an `AppPortsProvider`). */
export function useAppPorts(): AppPorts {
  const ports = useContext(AppPortsContext);
  if (ports === null) throw new Error("useAppPorts outside mountApp");
  return ports;
}
