import { authEndpoint, createDevLogger, getRuntimeConfig } from "@corvanta/mobile";
import {
  authClientOptions,
  createAuthStore,
  type AuthRiderPort,
  type AuthStore,
  type LifecyclePort,
  type SecureStorePort,
} from "@corvanta/mobile/auth";
import { getRiderStoreState, subscribeRiderStore, eraseRiderData } from "@corvanta/mobile/rider";
import { createClient } from "../backend/client";
import { clearBackupShare } from "../ports/backups";
import { createSecureStore } from "../ports/secureStore";
import { createProviders } from "./providers";

/** What erasing the phone's rider data reaches: ride control's release and reset, the share and the rider store. */
export interface EraseDependencies {
  readonly releaseRideSession: () => Promise<unknown>;
  readonly resetCockpit: () => void;
  readonly clearBackupShare: () => boolean;
  readonly eraseRiderData: () => Promise<boolean>;
}

/** Releases the ride, resets the cockpit, then clears the share and erases the rider's data; true when both succeed. */
export async function erasePhone(deps: EraseDependencies): Promise<boolean> {
  await deps.releaseRideSession().catch(() => undefined);
  try {
    deps.resetCockpit();
  } catch {
    // A cockpit that cannot reset holds no rider data.
  }
  const shareCleared = deps.clearBackupShare();
  const erased = await deps.eraseRiderData().catch(() => false);
  return shareCleared && erased;
}

/** The window's foreground state as the auth store's lifecycle. */
export function documentLifecycle(target: Document | null = typeof document === "undefined" ? null : document): LifecyclePort {
  return {
    isActive: () => target === null || target.visibilityState === "visible",
    subscribe(listener) {
      target?.addEventListener("visibilitychange", listener);
      return () => target?.removeEventListener("visibilitychange", listener);
    },
  };
}

/** Ride control's pieces that erasing the rider's data stops first. */
export interface RideControlPorts {
  readonly releaseRideSession: () => Promise<unknown>;
  readonly resetCockpit: () => void;
}

export interface NativeAuthDependencies {
  readonly rideControl: RideControlPorts;
  readonly port?: SecureStorePort;
}

const hex = (bytes: Uint8Array) => Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join("");

/** The auth store of the desktop: backend clients through the host, the vault as session storage, both providers. */
export function createNativeAuthStore(deps: NativeAuthDependencies): AuthStore {
  clearBackupShare();
  const config = getRuntimeConfig();
  const endpoint = authEndpoint(config.environment);
  const rider: AuthRiderPort = {
    account: () => {
      const state = getRiderStoreState();
      return state.kind === "ready" ? state.partition.account : null;
    },
    subscribe: (listener) => subscribeRiderStore(listener),
    erase: () =>
      erasePhone({
        releaseRideSession: deps.rideControl.releaseRideSession,
        resetCockpit: deps.rideControl.resetCockpit,
        clearBackupShare,
        eraseRiderData,
      }),
  };
  const logger = createDevLogger("[auth]", config.variant);
  const { google, apple } = createProviders();
  return createAuthStore({
    createClient: (storage, storageKey) =>
      createClient(endpoint.url, endpoint.publishableKey, authClientOptions(storage, storageKey)),
    port: deps.port ?? createSecureStore(),
    baseKey: `corvanta.auth.${config.environment}`,
    rider,
    google,
    apple,
    lifecycle: documentLifecycle(),
    newToken: () => hex(globalThis.crypto.getRandomValues(new Uint8Array(16))),
    nowIso: () => new Date().toISOString(),
    log: (line) => logger.log(line),
  });
}
