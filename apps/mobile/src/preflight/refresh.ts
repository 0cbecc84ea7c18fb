import { targetWattsAt, verifyContentHash } from "@corvanta/domain";
import { encodeRequestControl, REQUEST_CONTROL_OPCODE, type ControlOutcome } from "@corvanta/ftms";
import type { BleSession } from "../ble/types";
import type { PendingRecordingState } from "../finalizer/finalizer";
import {
  adapterCheck,
  contentCheck,
  ftpCheck,
  heartRateCheck,
  recordingCheck,
  storageCheck,
  trainerCheck,
} from "./checks";
import type { InterruptedRead, PreflightPorts, PreflightWorkout } from "./ports";
import type { PreflightStore } from "./store";

const UNREADABLE: PendingRecordingState = Object.freeze({ kind: "unreadable", recordingId: null, transient: false });

/** What the static refresh may ask of the ride session. */
export interface StaticRefreshOptions {
  /** The interrupted recording's offers, when the session is at hand. */
  readonly interrupted?: () => Promise<InterruptedRead>;
  /** A ride owns the session: its recording is not the preflight's to handle. */
  readonly rideActive?: () => boolean;
}

async function workoutOf(versionId: string, ports: PreflightPorts): Promise<PreflightWorkout | null> {
  try {
    const catalog = ports.catalog();
    if (catalog === null) return null;
    return catalog.getVersion(versionId) ?? (await catalog.loadVersion(versionId));
  } catch {
    return null;
  }
}

async function saveOffered(pending: PendingRecordingState, options: StaticRefreshOptions): Promise<boolean> {
  if (pending.kind !== "interrupted" || options.interrupted === undefined) return false;
  try {
    const found = await options.interrupted();
    return (
      found.ok &&
      found.value !== null &&
      found.value.recordingId === pending.recordingId &&
      found.value.choices.includes("save-ended-early")
    );
  } catch {
    return false;
  }
}

/**
 * Refreshes content, FTP, storage and recording; nothing is stored once `isCurrent` turns false.
 * Answers the pending-recording state it saw, or null when it stopped.
 */
export async function refreshStaticChecks(
  versionId: string,
  ports: PreflightPorts,
  store: PreflightStore,
  isCurrent: () => boolean,
  options: StaticRefreshOptions = {},
): Promise<PendingRecordingState | null> {
  const workout = await workoutOf(versionId, ports);
  const verified = workout !== null && verifyContentHash(workout.content, ports.sha256Text).ok ? workout.content : null;
  let ftp: ReturnType<PreflightPorts["currentFtp"]>;
  try {
    ftp = ports.currentFtp();
  } catch {
    ftp = null;
  }
  const [availableBytes, pending] = await Promise.all([
    ports.availableBytes().then(
      (bytes) => (Number.isFinite(bytes) && bytes >= 0 ? bytes : null),
      () => null,
    ),
    ports.inspectRecording().catch(() => UNREADABLE),
  ]);
  const offered = await saveOffered(pending, options);
  if (!isCurrent()) return null;
  const rideActive = options.rideActive?.() ?? false;
  store.update({
    workoutName: workout?.preview.name ?? null,
    content: verified,
    ftp,
    availableBytes,
    firstTargetWatts:
      verified !== null && ftp !== null ? targetWattsAt(verified, 0, { ftpWatts: ftp.ftpWatts, intensityPercent: 100 }) : null,
    pendingRecordingId: !rideActive && "recordingId" in pending ? pending.recordingId : null,
  });
  store.check(contentCheck(workout === null ? "content-unavailable" : verified === null ? "content-corrupt" : "ready"));
  store.check(ftpCheck(ftp !== null));
  store.check(storageCheck(availableBytes));
  const snapshot = store.getSnapshot();
  if (!snapshot.finalizing) store.check(recordingCheck(pending, snapshot.finalizeFailure, offered));
  return pending;
}

/** Copies the session's devices into the store and sets the adapter, trainer and heart-rate checks. */
export function refreshBleChecks(ble: BleSession, store: PreflightStore, heartRateSeen: boolean): void {
  const state = ble.state();
  const before = store.getSnapshot();
  const scanning = state.scan?.role ?? null;
  const trainerScanCompleted =
    scanning === "trainer" ? false : before.scanning === "trainer" ? true : before.trainerScanCompleted;
  store.update({
    capabilities: ble.capabilities(),
    trainerCandidates: ble.candidates("trainer"),
    heartRateCandidates: ble.candidates("heart-rate"),
    scanning,
    trainerScanCompleted,
  });
  const snapshot = store.getSnapshot();
  store.check(adapterCheck(state.adapter));
  store.check(
    trainerCheck({
      trainer: state.trainer,
      capabilities: snapshot.capabilities,
      connectionGeneration: snapshot.connectionGeneration,
      trainerless: snapshot.trainerless,
      remembered: snapshot.remembered !== null,
    }),
  );
  store.check(heartRateCheck(state.heartRate, heartRateSeen));
}

const succeeded = (outcome: ControlOutcome, opcode?: number) =>
  outcome.kind === "indication" && outcome.result === "success" && (opcode === undefined || outcome.requestOpcode === opcode);

/** The ride's release tracking: a tracked release is awaited before the next Request Control. */
export interface ReleaseTracking {
  track<T>(ble: BleSession, release: Promise<T>): Promise<T>;
  settle(ble: BleSession): Promise<void>;
}

const UNTRACKED: ReleaseTracking = {
  track: (_ble, release) => release,
  settle: async () => undefined,
};

/** After pending releases settle: Request Control, then the safe release; true only when both were indicated with success. */
export async function testTrainerControl(ble: BleSession, releases: ReleaseTracking = UNTRACKED): Promise<boolean> {
  try {
    await releases.settle(ble);
    const granted = await ble.submitControl({ bytes: encodeRequestControl(), opcode: REQUEST_CONTROL_OPCODE });
    if (!succeeded(granted, REQUEST_CONTROL_OPCODE)) return false;
    return succeeded(await releases.track(ble, ble.releaseControlSafely()));
  } catch {
    return false;
  }
}
