import type { NotificationCopy } from "../ride/notification";
import { mapAppStateToRuntimeSignal, type AppStatePort, type RuntimeSignal } from "./appState";

/** The ride notification port; the desktop's is idle and shows nothing. */
export interface RideNotificationPort {
  state(): string;
  stopRideService(): Promise<void>;
}

/** The host's keep-awake commands. */
export interface KeepAwakePort {
  activateRideKeepAwake(): Promise<void>;
  deactivateRideKeepAwake(): Promise<void>;
}

export interface BackgroundRuntimeDependencies {
  readonly notifications: RideNotificationPort;
  readonly keepAwake: KeepAwakePort;
  readonly appState: AppStatePort;
  readonly onStopRequested: () => void;
}

/** Keeps the computer awake while a ride runs in the foreground; one queue orders engage and release. */
export interface BackgroundRuntime {
  rideActive(copy: NotificationCopy): Promise<void>;
  rideEnded(): Promise<void>;
  teardown(): Promise<void>;
}

/** Registers the notification's stop action; the desktop has none and answers a no-op unsubscribe. */
export const registerStopActionHandler: (handler: () => void) => () => void = () => () =>
  undefined;

export function createBackgroundRuntime(deps: BackgroundRuntimeDependencies): BackgroundRuntime {
  let rideActive = false;
  let awake = false;
  let tornDown = false;
  let signal: RuntimeSignal = mapAppStateToRuntimeSignal(deps.appState.current());
  let queue: Promise<unknown> = Promise.resolve();
  let teardownPromise: Promise<void> | null = null;

  function enqueue(work: () => Promise<void>): Promise<void> {
    const run = queue.then(work);
    queue = run.catch(() => undefined);
    return run;
  }

  async function engage(): Promise<void> {
    if (tornDown || !rideActive || awake || signal !== "foregrounded") return;
    await deps.keepAwake.activateRideKeepAwake();
    awake = true;
  }

  async function release(): Promise<void> {
    if (!awake && deps.notifications.state() === "idle") return;
    try {
      await deps.keepAwake.deactivateRideKeepAwake();
      await deps.notifications.stopRideService();
    } finally {
      awake = false;
    }
  }

  const unsubscribeStop = registerStopActionHandler(deps.onStopRequested);
  const unsubscribe = deps.appState.subscribe((state) => {
    const next = mapAppStateToRuntimeSignal(state);
    const changed = next !== signal;
    signal = next;
    if (changed && next === "foregrounded" && rideActive) void enqueue(engage).catch(() => undefined);
  });

  return {
    rideActive() {
      if (tornDown) return Promise.reject(new Error("Background runtime is torn down."));
      rideActive = true;
      return enqueue(engage);
    },
    rideEnded() {
      rideActive = false;
      return enqueue(release);
    },
    teardown() {
      if (teardownPromise !== null) return queue.then(() => undefined);
      tornDown = true;
      rideActive = false;
      unsubscribe();
      unsubscribeStop();
      teardownPromise = enqueue(release);
      return teardownPromise;
    },
  };
}
