import { fillPlaceholders } from "../strings/fill";
import type { StringTable } from "../strings/table";
import {
  CHECK_IDS,
  evaluate,
  JOURNAL_START_RESERVE_BYTES,
  type CheckStatus,
  type PreflightCheck,
  type PreflightEvaluation,
} from "./checks";
import { countdownSeconds } from "./countdown";
import type { PreflightSnapshot } from "./store";

const MIB = 1024 * 1024;

/** One row of the preflight screen. */
export interface PreflightRow extends PreflightCheck {
  readonly title: string;
  /** The status the row shows (the adapter row may show "info" over a blocked check). */
  readonly shownStatus: CheckStatus;
  readonly statusLabel: string;
  readonly detail: string;
  readonly actionLabel: string | null;
}

/** Everything the preflight screen shows. */
export interface PreflightViewModel {
  readonly title: string | null;
  readonly rows: readonly PreflightRow[];
  readonly evaluation: PreflightEvaluation;
  readonly powerRange: string | null;
  readonly battery: string | null;
  readonly firstTarget: string | null;
  readonly canRideWithoutTrainer: boolean;
  readonly showRideAction: boolean;
  readonly showTarget: boolean;
  readonly countdownSeconds: number | null;
  readonly connectLabel: string | null;
}

/** Free space as the storage row shows it: whole MB, or GB with one decimal from 1024 MB. */
export function freeSpaceText(bytes: number, strings: StringTable): string {
  const mb = Math.floor(bytes / MIB);
  const [available, unit] = mb >= 1024 ? [(bytes / (1024 * MIB)).toFixed(1), "GB"] : [String(mb), "MB"];
  return fillPlaceholders(strings.preflight.storageAvailable, { available, unit });
}

function detailOf(row: PreflightCheck, snapshot: PreflightSnapshot, strings: StringTable): string {
  const p = strings.preflight;
  const range = snapshot.capabilities?.powerRange;
  if (row.id === "storage" && snapshot.availableBytes !== null) {
    if (row.status === "ok") return freeSpaceText(snapshot.availableBytes, strings);
    if (row.reason === "low-storage") {
      return fillPlaceholders(p.storage, {
        required: JOURNAL_START_RESERVE_BYTES / MIB,
        available: Math.floor(snapshot.availableBytes / MIB),
      });
    }
  }
  if (row.status === "ok") {
    switch (row.id) {
      case "content":
        if (snapshot.workoutName !== null) return fillPlaceholders(p.contentVerified, { name: snapshot.workoutName });
        break;
      case "ftp":
        if (snapshot.ftp !== null) return fillPlaceholders(p.ftpValue, { watts: snapshot.ftp.ftpWatts });
        break;
      case "recording":
        return p.recordingClear;
      case "trainer":
        if (snapshot.trainerLabel !== null && range !== undefined) {
          return fillPlaceholders(p.trainerReady, {
            label: snapshot.trainerLabel,
            min: range.minimumWatts,
            max: range.maximumWatts,
          });
        }
        break;
      case "control":
        return p.controlVerified;
      case "notification":
        return p.notificationActive;
    }
  }
  return p.reasons[row.reason];
}

/** The screen's rows and texts for a snapshot. */
export function preflightViewModel(snapshot: PreflightSnapshot, strings: StringTable): PreflightViewModel {
  const p = strings.preflight;
  const evaluation = evaluate(snapshot.checks);
  const { trainerless } = evaluation;
  const rows = CHECK_IDS.filter((id) => !(trainerless && id === "control")).map((id): PreflightRow => {
    const row = snapshot.checks[id];
    const sensorsOptional = id === "adapter" && trainerless && row.status === "blocked";
    const shownStatus: CheckStatus = sensorsOptional ? "info" : row.status;
    let actionLabel = row.recovery === undefined ? null : p.actions[row.recovery];
    if (id === "ftp" && row.recovery !== undefined) actionLabel = p.configureFtp;
    if (id === "adapter" && row.reason === "powered-off" && row.recovery !== undefined) actionLabel = p.enableBluetooth;
    return Object.freeze({
      ...row,
      title: p.checks[id],
      shownStatus,
      statusLabel: p.statuses[shownStatus],
      detail: sensorsOptional ? p.sensorsOptional : detailOf(row, snapshot, strings),
      actionLabel,
    });
  });
  const range = snapshot.capabilities?.powerRange;
  const battery = snapshot.capabilities?.batteryPercent;
  const running = snapshot.countdown.phase === "running";
  const content = snapshot.content;
  return Object.freeze({
    title: snapshot.workoutName,
    rows: Object.freeze(rows),
    evaluation,
    powerRange: range === undefined ? null : fillPlaceholders(p.powerRange, { min: range.minimumWatts, max: range.maximumWatts }),
    battery: battery === undefined ? null : fillPlaceholders(p.battery, { percent: battery }),
    firstTarget:
      snapshot.firstTargetWatts === null
        ? null
        : fillPlaceholders(trainerless ? p.firstTargetTrainerless : p.firstTarget, { watts: snapshot.firstTargetWatts }),
    canRideWithoutTrainer:
      !trainerless &&
      !snapshot.handedOver &&
      snapshot.checks.trainer.status !== "ok" &&
      content !== null &&
      content.ftpAssessmentProtocol === undefined,
    showRideAction: snapshot.handedOver,
    showTarget: evaluation.canConfirmTarget && !snapshot.handedOver && !running,
    countdownSeconds: running ? countdownSeconds(snapshot.countdown) : null,
    connectLabel: snapshot.remembered === null ? null : fillPlaceholders(p.connectLabel, { label: snapshot.remembered.label }),
  });
}

/** The rows as the screen groups them. */
export interface ArrangedChecks {
  readonly attention: readonly PreflightRow[];
  readonly waiting: readonly PreflightRow[];
  readonly folded: readonly PreflightRow[];
  readonly devices: readonly PreflightRow[];
}

const needsAttention = (row: PreflightRow) =>
  row.shownStatus === "blocked" ||
  (row.shownStatus === "warning" && row.id !== "notification") ||
  row.shownStatus === "optional-lost";

/** Groups the rows: the trainer and heart-rate rows as devices, the others by what they need. */
export function arrangeChecks(rows: readonly PreflightRow[]): ArrangedChecks {
  const devices = rows.filter((row) => row.id === "trainer" || row.id === "heart-rate");
  const others = rows.filter((row) => row.id !== "trainer" && row.id !== "heart-rate");
  const folded = (row: PreflightRow) => row.shownStatus === "ok" || row.shownStatus === "optional-ok";
  return Object.freeze({
    attention: Object.freeze(others.filter(needsAttention)),
    waiting: Object.freeze(others.filter((row) => !needsAttention(row) && !folded(row))),
    folded: Object.freeze(others.filter((row) => !needsAttention(row) && folded(row))),
    devices: Object.freeze(devices),
  });
}
