import type {
  BleSession,
  BleTransport,
  CreateBleSession,
  CreateTransport,
  RememberedDevicePort,
} from "../ble/types";
import { getCockpitStore } from "../cockpit/store";
import { getRideFinalizer } from "../finalizer";
import { createNativeRideJournalDependencies, createRideJournal } from "../journal";
import { createProductRideController } from "../ride/controller";
import {
  ACTIVE_RIDE_NOTIFICATION_COPY,
  TRAINERLESS_RIDE_NOTIFICATION_COPY,
} from "../ride/notification";
import type { Partition } from "../rider/partition";
import { getRiderStoreState } from "../rider/store";
import type { LocalStoreDependencies } from "../storage/ports";
import { quarantineDocument, type QuarantineResult } from "../storage/quarantine";
import { getInterfaceLocale } from "../strings";
import type { AppStatePort } from "./appState";
import { createAppStatePort } from "./appState";
import { createSessionHost, type SessionHost } from "./host";
import { assembleRideSession, isRideSessionIdle, type RideHostSnapshot, type RideSession } from "./rideSession";
import {
  createBackgroundRuntime,
  type BackgroundRuntime,
  type KeepAwakePort,
  type RideNotificationPort,
} from "./runtime";
import { createTimerPort } from "./timers";

/** The platform's ride resources (the desktop's come from `createRideResources`). */
export interface RideResources {
  readonly notifications: RideNotificationPort;
  readonly keepAwake: KeepAwakePort;
  readonly createTransport: CreateTransport;
}

/** What the remembered-device port of a partition is made from. */
export interface RememberedDeviceParts {
  readonly documents: Partition["documents"];
  readonly quarantine: (name: string) => Promise<QuarantineResult>;
  readonly wallNowMs: () => number;
}

/** What the product's ride session is made from, connected once at start-up. */
export interface RideSessionPorts {
  readonly resources: RideResources;
  readonly createBleSession: CreateBleSession;
  readonly createRememberedDevicePort: (parts: RememberedDeviceParts) => RememberedDevicePort;
  readonly localStore: LocalStoreDependencies;
  readonly appState?: AppStatePort;
  readonly now?: () => number;
  readonly wallNow?: () => number;
}

let ports: RideSessionPorts | null = null;

/** Gives the ride session its platform pieces; the host's next creation uses them. */
export function connectRideSession(next: RideSessionPorts): void {
  ports = next;
}

/** Makes the product's ride session over the rider partition; partial groups are torn down before a rethrow. */
export async function createNativeRideSession(): Promise<RideSession> {
  const state = getRiderStoreState();
  if (state.kind !== "ready" || ports === null) throw new Error("Rider partition is unavailable.");
  const { partition } = state;
  const p = ports;
  const now = p.now ?? (() => performance.now());
  const wallNow = p.wallNow ?? (() => Date.now());
  const timers = createTimerPort();
  const transport: BleTransport = await p.resources.createTransport();
  let ble: BleSession;
  try {
    const storage = p.createRememberedDevicePort({
      documents: partition.documents,
      quarantine: (name) => quarantineDocument(p.localStore, partition.partitionId, name),
      wallNowMs: wallNow,
    });
    ble = p.createBleSession({ transport, now, timers, storage });
  } catch (error) {
    await transport.destroy().catch(() => undefined);
    throw error;
  }
  let runtime: BackgroundRuntime | null = null;
  try {
    let session: RideSession | null = null;
    runtime = createBackgroundRuntime({
      notifications: p.resources.notifications,
      keepAwake: p.resources.keepAwake,
      appState: p.appState ?? createAppStatePort(),
      onStopRequested: () => session?.ride.stopFromNotification(),
    });
    const journal = createRideJournal(
      createNativeRideJournalDependencies(partition, p.localStore.fileSystem),
    );
    const finalizer = getRideFinalizer();
    const made = assembleRideSession({
      ble,
      runtime,
      notifications: p.resources.notifications,
      journal,
      finalizer,
      createController: (bundle) =>
        createProductRideController({
          session: bundle,
          journal,
          finalizer,
          store: getCockpitStore(),
          now,
          wallNow,
          timers,
          notificationContent: (trainerless) =>
            (trainerless ? TRAINERLESS_RIDE_NOTIFICATION_COPY : ACTIVE_RIDE_NOTIFICATION_COPY)[
              getInterfaceLocale()
            ],
        }),
    });
    session = made;
    return made;
  } catch (error) {
    await runtime?.teardown().catch(() => undefined);
    await ble.teardown().catch(() => undefined);
    throw error;
  }
}

/** The ride session host: one shared session, kept while a ride runs or anything is linked. */
export interface RideSessionHost {
  attach(): Promise<{ readonly session: RideSession; detach(): Promise<void> }>;
  current(): RideSession | null;
  attachmentCount(): number;
  release(): Promise<void>;
}

export function createRideSessionHost(factory: () => Promise<RideSession>): RideSessionHost {
  const host: SessionHost<RideSession> = createSessionHost<RideSession, RideHostSnapshot>({
    createController: factory,
    canTeardown: isRideSessionIdle,
  });
  return {
    async attach() {
      const { controller, detach } = await host.attach();
      return { session: controller, detach };
    },
    current: host.current,
    attachmentCount: host.attachmentCount,
    release: host.release,
  };
}

let processHost: RideSessionHost | null = null;

/** The one ride session host of the process. */
export function getRideSessionHost(): RideSessionHost {
  processHost ??= createRideSessionHost(createNativeRideSession);
  return processHost;
}
