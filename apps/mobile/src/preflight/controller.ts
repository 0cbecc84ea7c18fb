import { FITNESS_MACHINE_SERVICE_UUID } from "@corvanta/ftms";
import type { BleCandidate, BleRole, BleSession, BleSessionEvent } from "../ble/types";
import type { PendingRecordingState } from "../finalizer/finalizer";
import {
  blePermissionCheck,
  check,
  evaluate,
  notificationCheck,
  settingsSectionOf,
  type BlePermission,
  type CheckId,
  type Recovery,
} from "./checks";
import { makeClearance } from "./clearance";
import { countdownSeconds, createCountdown } from "./countdown";
import type { PreflightPorts, PreflightSession, SaveInterruptedOutcome } from "./ports";
import { refreshBleChecks, refreshStaticChecks, testTrainerControl, type ReleaseTracking } from "./refresh";
import { createPreflightStore, type PreflightStore } from "./store";

/** A clearance at most this old (wall clock) means the hand-over already happened. */
export const HANDED_OVER_CLEARANCE_MS = 10000;
/** Scans the preflight starts last this long. */
export const PREFLIGHT_SCAN_MS = 15000;

/** The preflight of one workout version: its store and every action of the screen. */
export interface PreflightController {
  readonly store: PreflightStore;
  mount(): Promise<void>;
  detach(): Promise<void>;
  refresh(): Promise<void>;
  requestNotifications(): Promise<void>;
  foreground(): Promise<void>;
  confirmTarget(): Promise<void>;
  goToRide(): void;
  cancel(): void;
  blur(): void;
  /** The screen calls it every 100 ms. */
  tick(): void;
  scan(role: BleRole): Promise<void>;
  connect(candidate: BleCandidate, role: BleRole): Promise<void>;
  recover(recovery: Recovery, checkId?: CheckId): Promise<void>;
}

export interface PreflightControllerOptions {
  /** The ride's release tracking for the control test. */
  readonly releases?: ReleaseTracking;
}

// Preflight operations of one Bluetooth session never overlap, whichever preflight starts them.
const busyBySession = new WeakMap<BleSession, Set<string>>();
const busyOf = (ble: BleSession): Set<string> => {
  let busy = busyBySession.get(ble);
  if (busy === undefined) {
    busy = new Set();
    busyBySession.set(ble, busy);
  }
  return busy;
};

const UNTESTED = null;

/** Makes the preflight controller of a workout version over its ports. */
export function createPreflightController(
  versionId: string,
  ports: PreflightPorts,
  options: PreflightControllerOptions = {},
): PreflightController {
  const store = createPreflightStore();
  const countdown = createCountdown(() => ports.now());
  let mounted = false;
  let mountGeneration = 0;
  let mountComplete = false;
  let attachment: { readonly session: PreflightSession; detach(): void } | null = null;
  let unsubscribe: (() => void) | null = null;
  let refreshToken = 0;
  let cancelToken = 0;
  let focusToken = 0;
  let heartRateSeen = false;
  let testedGeneration: number | null = UNTESTED;
  let controlTest: Promise<void> | null = null;
  let lastAnnounced: number | null = null;
  let confirming = false;
  let foregrounding = false;
  let pending: PendingRecordingState | null = null;

  const session = () => attachment?.session ?? null;
  const rideOwns = () => {
    try {
      return session()?.ride.isActive() ?? false;
    } catch {
      return true;
    }
  };
  const snapshot = () => store.getSnapshot();

  function cancelCountdown(): void {
    cancelToken += 1;
    const current = snapshot();
    store.update({ countdown: countdown.cancel(current.countdown), confirmed: false });
  }

  function announce(n: number): void {
    if (n === lastAnnounced) return;
    lastAnnounced = n;
    try {
      ports.haptic(n);
    } catch {
      // Haptics are a courtesy.
    }
    try {
      ports.announce(n);
    } catch {
      // So are announcements.
    }
  }

  function sync(): void {
    const current = session();
    if (current === null) return;
    const { ble } = current;
    const state = ble.state();
    if (state.trainer === "idle" || state.trainer === "reconnect-exhausted" || state.trainer === "torn-down") {
      store.update({ connectionGeneration: null });
      if (!snapshot().handedOver && !rideOwns()) current.setTrainerLink(null);
    }
    if (state.heartRate === "ready") heartRateSeen = true;
    refreshBleChecks(ble, store, heartRateSeen);
    if (store.checkStatus("trainer") !== "ok" || state.adapter !== "powered-on") {
      if (!snapshot().handedOver) store.check(check("control", "pending", "control-waiting"));
      testedGeneration = UNTESTED;
    }
    if (!evaluate(snapshot().checks).canConfirmTarget) cancelCountdown();
  }

  const canTest = () => {
    const s = snapshot();
    return (
      mounted &&
      !s.handedOver &&
      !rideOwns() &&
      s.connectionGeneration !== null &&
      s.checks.trainer.status === "ok" &&
      s.checks.adapter.status === "ok"
    );
  };

  const untested = () => canTest() && testedGeneration !== snapshot().connectionGeneration;

  function runControlTest(): Promise<void> {
    const current = session();
    if (controlTest !== null) return controlTest;
    if (current === null || !untested()) return Promise.resolve();
    const running: Promise<void> = (async () => {
      while (untested()) {
        const { connectionGeneration: generation, capabilities } = snapshot();
        testedGeneration = generation;
        store.check(check("control", "pending", "control-testing"));
        const passed = await testTrainerControl(current.ble, options.releases);
        const after = snapshot();
        if (
          after.connectionGeneration === generation &&
          after.checks.trainer.status === "ok" &&
          after.capabilities === capabilities &&
          !after.handedOver
        ) {
          store.check(
            passed ? check("control", "ok", "ready") : check("control", "blocked", "control-failed", "retry-control-test"),
          );
        } else if (!after.handedOver) {
          store.check(check("control", "pending", "control-waiting"));
        }
      }
    })().finally(() => {
      if (controlTest === running) controlTest = null;
      // An event may have asked for a test while this one was ending.
      if (untested()) void runControlTest();
    });
    controlTest = running;
    return running;
  }

  function onTrainerConnection(event: Extract<BleSessionEvent, { type: "connection" }>): void {
    const current = session();
    const generation = event.status === "connected" ? event.connectionGeneration : null;
    const s = snapshot();
    const changed = generation !== s.connectionGeneration;
    store.update({ connectionGeneration: generation });
    if (current !== null && !s.handedOver && !rideOwns()) {
      current.setTrainerLink(
        generation !== null && s.trainerLabel !== null ? { label: s.trainerLabel, connectionGeneration: generation } : null,
      );
    }
    if (changed) cancelCountdown();
    if (event.status === "connected") store.update({ trainerless: false });
  }

  const staticRefresh = (isCurrent: () => boolean) => {
    const token = ++refreshToken;
    return refreshStaticChecks(versionId, ports, store, () => isCurrent() && token === refreshToken, {
      interrupted: () => session()?.interrupted() ?? Promise.resolve({ ok: true, value: null }),
      rideActive: rideOwns,
    }).then((seen) => {
      if (seen !== null) pending = seen;
    });
  };

  const isMountCurrent = (generation: number) => () => mounted && generation === mountGeneration;

  async function refresh(): Promise<void> {
    if (!mounted) return;
    const before = snapshot();
    let ftp: ReturnType<PreflightPorts["currentFtp"]> = null;
    try {
      ftp = ports.currentFtp();
    } catch {
      ftp = null;
    }
    const ftpChanged = (a: typeof ftp, b: typeof ftp) => a?.recordId !== b?.recordId || a?.ftpWatts !== b?.ftpWatts;
    if (ftpChanged(before.ftp, ftp)) cancelCountdown();
    await staticRefresh(isMountCurrent(mountGeneration));
    const after = snapshot();
    if (ftpChanged(before.ftp, after.ftp) || before.content?.contentHash !== after.content?.contentHash) cancelCountdown();
    sync();
  }

  async function requestNotifications(): Promise<void> {
    const current = isMountCurrent(mountGeneration);
    const state = await ports.requestNotificationPermission().catch(() => "denied" as const);
    if (current()) store.check(notificationCheck(state));
  }

  const permissionOf = (asked: Promise<BlePermission>) => asked.catch((): BlePermission => "denied");

  const mayUseDevices = (): BleSession | null => {
    const current = session();
    if (current === null || !mounted || snapshot().handedOver || rideOwns()) return null;
    const { ble } = current;
    const state = ble.state();
    if (store.checkStatus("ble-permission") !== "ok" || state.adapter !== "powered-on") return null;
    if (state.trainer === "connecting" || state.trainer === "discovering" || state.heartRate === "connecting") return null;
    if (busyOf(ble).size > 0) return null;
    return ble;
  };

  async function busyWith<T>(ble: BleSession, marker: string, work: () => Promise<T>): Promise<T> {
    const busy = busyOf(ble);
    busy.add(marker);
    try {
      return await work();
    } finally {
      busy.delete(marker);
    }
  }

  async function scan(role: BleRole): Promise<void> {
    const ble = mayUseDevices();
    if (ble === null) return;
    if (role === "trainer") store.update({ trainerless: false });
    await busyWith(ble, "scan", () => ble.scan(role, PREFLIGHT_SCAN_MS)).catch(() => undefined);
    sync();
  }

  async function connect(candidate: BleCandidate, role: BleRole): Promise<void> {
    const ble = mayUseDevices();
    const current = session();
    if (ble === null || current === null) return;
    await busyWith(ble, "connect", async () => {
      if (role === "heart-rate") {
        await ble.connectHeartRate(candidate);
        return;
      }
      store.update({ trainerless: false, trainerLabel: candidate.label, connectionGeneration: null });
      await ble.stopScan().catch(() => undefined);
      await ble.disconnectTrainer().catch(() => undefined);
      current.setTrainerLink({ label: candidate.label, connectionGeneration: null });
      await ble.connectTrainer(candidate, "local");
      // The connection saved it as the device choice.
      store.update({ remembered: Object.freeze({ id: candidate.id, label: candidate.label }) });
    }).catch(() => undefined);
    sync();
    void runControlTest();
  }

  async function finalizeRecording(): Promise<void> {
    const s = snapshot();
    const id = s.pendingRecordingId;
    const current = session();
    if (s.finalizing || id === null) return;
    const focus = focusToken;
    store.update({ finalizing: true });
    store.check(check("recording", "pending", "recording-finalizing"));
    let outcome: SaveInterruptedOutcome;
    try {
      outcome =
        pending?.kind === "interrupted" && current !== null
          ? await current.saveInterrupted(id)
          : await ports.finalizeRecording(id);
    } finally {
      store.update({ finalizing: false });
    }
    if (focus !== focusToken) return;
    store.update({
      finalizeFailure: outcome.kind === "failed" ? outcome.reason : outcome.kind === "seal-failed" ? "store" : null,
    });
    if (outcome.kind === "finalized") ports.navigate({ kind: "results", rideId: outcome.rideId, from: "preflight" });
    await refresh();
  }

  async function runRecovery(recovery: Recovery, checkId: CheckId | undefined): Promise<void> {
    const current = session();
    switch (recovery) {
      case "back-to-library":
        ports.navigate({ kind: "library" });
        return;
      case "open-settings":
        ports.navigate({ kind: "settings", section: settingsSectionOf(checkId) });
        return;
      case "open-os-settings":
        await ports.openOsSettings();
        return;
      case "retry-permission":
        store.check(blePermissionCheck(await permissionOf(ports.requestBlePermissions())));
        return;
      case "discard-recording":
        if (!(await ports.discardRecording(snapshot().pendingRecordingId))) throw new Error("Discard failed.");
        store.update({ finalizeFailure: null });
        await refresh();
        return;
      case "recheck-recording":
        await refresh();
        return;
      case "finalize-recording":
        await finalizeRecording();
        return;
      case "ride-without-trainer": {
        const content = snapshot().content;
        if (current === null || rideOwns() || store.checkStatus("trainer") === "ok") return;
        if (content === null || content.ftpAssessmentProtocol !== undefined) return;
        await current.ble.stopScan().catch(() => undefined);
        store.update({ trainerless: true });
        return;
      }
      case "scan":
        await scan("trainer");
        return;
      case "scan-hr":
        await scan("heart-rate");
        return;
      case "connect": {
        const remembered = snapshot().remembered;
        if (remembered === null) return;
        await connect(
          Object.freeze({ ...remembered, role: "trainer", serviceUuids: Object.freeze([FITNESS_MACHINE_SERVICE_UUID]) }),
          "trainer",
        );
        return;
      }
      case "retry-reconnect":
        current?.ble.retryReconnect();
        return;
      case "choose-another":
        if (current === null) return;
        await current.ble.disconnectTrainer().catch(() => undefined);
        await current.ble.clearRememberedTrainer("local").catch(() => undefined);
        store.update({ remembered: null, trainerLabel: null, connectionGeneration: null });
        await scan("trainer");
        return;
      case "retry-control-test":
        testedGeneration = UNTESTED;
        await runControlTest();
        return;
      case "skip-hr":
        if (current === null || rideOwns()) return;
        heartRateSeen = false;
        await current.ble.disconnectHeartRate();
        return;
    }
  }

  return {
    store,

    async mount() {
      mounted = true;
      mountComplete = false;
      const generation = ++mountGeneration;
      const isCurrent = isMountCurrent(generation);
      const refreshing = staticRefresh(isCurrent);
      const permission = permissionOf(ports.requestBlePermissions());
      try {
        const attached = await ports.host.attach();
        if (!isCurrent()) {
          attached.detach();
          return;
        }
        attachment = attached;
        const { session: current } = attached;
        const clearance = current.getClearance();
        if (clearance !== null) {
          const age = ports.wallNow() - clearance.clearedAtWallMs;
          if (clearance.workoutVersionId === versionId && age >= 0 && age <= HANDED_OVER_CLEARANCE_MS) {
            store.update({ handedOver: true, trainerless: clearance.trainer === null });
            store.check(check("control", "ok", "ready"));
            store.check(notificationCheck(clearance.notification === "active" ? "active" : "denied"));
            heartRateSeen = clearance.heartRateConnected;
          } else {
            current.setClearance(null);
          }
        }
        const link = current.getTrainerLink();
        store.update({ trainerLabel: link?.label ?? null, connectionGeneration: link?.connectionGeneration ?? null });
        unsubscribe = current.ble.subscribe((event) => {
          if (!isCurrent() || event.type === "trainer-telemetry" || event.type === "heart-rate-telemetry") return;
          if (event.type === "trainer-status") return;
          if (event.type === "trainer-capabilities") {
            testedGeneration = UNTESTED;
            cancelCountdown();
          }
          if (event.type === "connection" && event.role === "trainer") onTrainerConnection(event);
          sync();
          if (event.type === "connection" || event.type === "trainer-capabilities") void runControlTest();
        });
        sync();
        if (!snapshot().handedOver) {
          const remembered = await current.ble.loadRememberedTrainer("local").catch(() => null);
          if (!isCurrent()) return;
          store.update({ remembered });
          sync();
          const granted = await permission;
          if (!isCurrent()) return;
          store.check(blePermissionCheck(granted));
          sync();
          await requestNotifications();
          if (!isCurrent()) return;
          void runControlTest();
        }
      } catch {
        if (isCurrent()) store.check(check("trainer", "blocked", "probe-failed"));
      } finally {
        await Promise.allSettled([refreshing, permission]);
        if (isCurrent()) mountComplete = true;
      }
    },

    async detach() {
      cancelCountdown();
      mounted = false;
      mountComplete = false;
      mountGeneration += 1;
      unsubscribe?.();
      unsubscribe = null;
      const current = attachment;
      attachment = null;
      if (current !== null && !rideOwnsOf(current)) await current.session.ble.stopScan().catch(() => undefined);
      await controlTest?.catch(() => undefined);
      current?.detach();
    },

    refresh,
    requestNotifications,

    async foreground() {
      if (!mountComplete || snapshot().handedOver || foregrounding) return;
      foregrounding = true;
      try {
        cancelCountdown();
        const current = isMountCurrent(mountGeneration);
        const permission = await permissionOf(ports.checkBlePermissions());
        if (current()) store.check(blePermissionCheck(permission));
        const notification = await ports.readNotificationPermission().catch(() => "denied" as const);
        if (current()) store.check(notificationCheck(notification));
        await refresh();
      } finally {
        foregrounding = false;
      }
    },

    async confirmTarget() {
      const s = snapshot();
      if (confirming || !mounted || s.handedOver || s.countdown.phase === "running") return;
      if (!evaluate(s.checks).canConfirmTarget) return;
      confirming = true;
      try {
        const cancelled = cancelToken;
        const generation = mountGeneration;
        await refresh();
        const after = snapshot();
        if (cancelled !== cancelToken || !mounted || generation !== mountGeneration) return;
        if (!evaluate(after.checks).canConfirmTarget || after.firstTargetWatts === null) return;
        lastAnnounced = null;
        store.update({ confirmed: true, countdown: countdown.start() });
        announce(countdownSeconds(snapshot().countdown));
      } finally {
        confirming = false;
      }
    },

    goToRide() {
      if (snapshot().handedOver) ports.navigate({ kind: "ride", versionId });
    },

    cancel: cancelCountdown,

    blur() {
      focusToken += 1;
      cancelCountdown();
    },

    tick() {
      const s = snapshot();
      if (s.countdown.phase !== "running" || s.countdown.endsAtMs === null) return;
      const seconds = Math.ceil(Math.max(0, s.countdown.endsAtMs - ports.now()) / 1000);
      if (seconds === lastAnnounced) return;
      if (!evaluate(s.checks).canConfirmTarget) {
        cancelCountdown();
        return;
      }
      const next = countdown.tick(s.countdown);
      store.update({ countdown: next });
      if (next.phase === "running") {
        announce(countdownSeconds(next));
        return;
      }
      const current = attachment;
      const clearance = makeClearance(versionId, snapshot(), ports.wallNow());
      if (clearance === null || current === null) {
        cancelCountdown();
        return;
      }
      current.session.setClearance(clearance);
      store.update({ handedOver: true });
      announce(0);
      ports.navigate({ kind: "ride", versionId });
    },

    scan,
    connect,

    async recover(recovery, checkId) {
      cancelCountdown();
      if (snapshot().handedOver) return;
      try {
        await runRecovery(recovery, checkId);
      } catch {
        if (recovery === "discard-recording") {
          store.check(check("recording", "blocked", "recording-unreadable", "discard-recording"));
          return;
        }
        if (recovery === "finalize-recording") {
          await refresh();
          return;
        }
      }
      sync();
    },
  };

  function rideOwnsOf(current: { readonly session: PreflightSession }): boolean {
    try {
      return current.session.ride.isActive();
    } catch {
      return true;
    }
  }
}
