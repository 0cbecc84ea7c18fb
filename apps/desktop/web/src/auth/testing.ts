import {
  authClientOptions,
  createAuthStore,
  type AuthStore,
  type SignInProvider,
} from "@corvanta/mobile/auth";
import { createRiderStore } from "@corvanta/mobile/rider";
import {
  FAKE_PUBLISHABLE_KEY,
  HostChannel,
  startFakeBackend,
  startHostRig,
  type FakeBackend,
  type HostRig,
} from "@corvanta/test-support";
import { createClient } from "../backend/client";
import type { TransportPorts } from "../backend/ports";
import { createNativeLocalStoreDependencies } from "../ports/localStore";
import { createSecureStore } from "../ports/secureStore";
import { erasePhone } from "./nativeAuthStore";

/** The test project's URL, as the test certificate names it. */
export const TEST_PROJECT_URL = "https://testproject.supabase.co";

/** The host's transports over a running harness. */
export function rigPorts(rig: HostRig): TransportPorts {
  return {
    invoke: rig.invoke,
    channel: (onmessage) => new HostChannel(onmessage as (message: unknown) => void),
    randomUUID: () => globalThis.crypto.randomUUID(),
  };
}

/** A real auth store, rider store and backend client through the harness in front of the fake backend. */
export interface AuthRig {
  readonly backend: FakeBackend;
  readonly host: HostRig;
  store: AuthStore;
  rider: ReturnType<typeof createRiderStore>;
  readonly logs: string[];
  /** Disposes the stores, restarts the harness on the same data and builds the stores again. */
  restart(): Promise<void>;
  close(): Promise<void>;
}

/** A rig on a fresh data directory; with `backend` given it shares that fake backend and leaves it open. */
export async function startAuthRig(
  options: {
    google?: SignInProvider;
    signInTimeoutMs?: number;
    accessTtlSeconds?: number;
    backend?: FakeBackend;
    hostArgs?: readonly string[];
  } = {},
): Promise<AuthRig> {
  const backend =
    options.backend ?? (await startFakeBackend({ accessTtlSeconds: options.accessTtlSeconds }));
  const host = await startHostRig({
    args: ["--backend-port", String(backend.port), "--backend-ca", backend.caFile, ...(options.hostArgs ?? [])],
  });
  const logs: string[] = [];
  const build = () => {
    const ports = rigPorts(host);
    const rider = createRiderStore();
    void rider.initRiderStore(createNativeLocalStoreDependencies(host.invoke));
    const store = createAuthStore({
      createClient: (storage, storageKey) =>
        createClient(
          TEST_PROJECT_URL,
          FAKE_PUBLISHABLE_KEY,
          authClientOptions(storage, storageKey),
          ports,
        ),
      port: createSecureStore(host.invoke),
      baseKey: "corvanta.auth.production",
      rider: {
        account: () => {
          const state = rider.getRiderStoreState();
          return state.kind === "ready" ? state.partition.account : null;
        },
        subscribe: (listener) => rider.subscribeRiderStore(listener),
        erase: () =>
          erasePhone({
            releaseRideSession: async () => undefined,
            resetCockpit: () => undefined,
            clearBackupShare: () => true,
            eraseRiderData: () => rider.eraseRiderData(),
          }),
      },
      google: options.google ?? null,
      apple: null,
      lifecycle: { isActive: () => true, subscribe: () => () => undefined },
      newToken: () =>
        Buffer.from(globalThis.crypto.getRandomValues(new Uint8Array(16))).toString("hex"),
      nowIso: () => new Date().toISOString(),
      log: (line) => logs.push(line),
      signInTimeoutMs: options.signInTimeoutMs,
      deleteRetryWaitMs: 10,
    });
    return { rider, store };
  };
  let built = build();
  const rig: AuthRig = {
    backend,
    host,
    store: built.store,
    rider: built.rider,
    logs,
    async restart() {
      await rig.store.dispose();
      await host.restart();
      built = build();
      rig.store = built.store;
      rig.rider = built.rider;
    },
    async close() {
      await rig.store.dispose();
      await host.stop();
      if (options.backend === undefined) await backend.close();
    },
  };
  return rig;
}
