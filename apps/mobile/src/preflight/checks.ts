import type { PendingRecordingState } from "../finalizer/finalizer";
import { JOURNAL_START_RESERVE_BYTES } from "../journal/format";
import type { StringTable } from "../strings/table";
import type { BleAdapterState, BleHeartRateState, BleTrainerState, TrainerCapabilities } from "../ble/types";

/** The preflight's checks, in display and evaluation order. */
export const CHECK_IDS = [
  "content",
  "ftp",
  "storage",
  "recording",
  "ble-permission",
  "adapter",
  "trainer",
  "control",
  "heart-rate",
  "notification",
  "safety",
] as const;

/** One of `CHECK_IDS`. */
export type CheckId = (typeof CHECK_IDS)[number];

/** How a check stands. */
export type CheckStatus =
  | "pending"
  | "ok"
  | "blocked"
  | "warning"
  | "info"
  | "optional-ok"
  | "optional-skipped"
  | "optional-lost";

/** Why a check stands as it does: the keys of the preflight's reason strings. */
export type CheckReason = keyof StringTable["preflight"]["reasons"];

/** What the rider can do about a check: the keys of the preflight's action strings. */
export type Recovery = keyof StringTable["preflight"]["actions"];

/** One check as the preflight keeps it. */
export interface PreflightCheck {
  readonly id: CheckId;
  readonly status: CheckStatus;
  readonly reason: CheckReason;
  readonly recovery?: Recovery;
}

/** Every check by id. */
export type PreflightChecks = Readonly<Record<CheckId, PreflightCheck>>;

/** Free space a ride needs before its journal starts. */
export { JOURNAL_START_RESERVE_BYTES };

/** The settings section a check's "open-settings" recovery opens. */
export const SETTINGS_SECTION_BY_CHECK: Readonly<Partial<Record<CheckId, string>>> = Object.freeze({
  ftp: "ftp",
  storage: "local-data",
  recording: "local-data",
  safety: "safety",
});

/** The settings section for a check; "local-data" for any check without its own. */
export const settingsSectionOf = (id: CheckId | undefined): string =>
  (id !== undefined ? SETTINGS_SECTION_BY_CHECK[id] : undefined) ?? "local-data";

/** One frozen check record. */
export function check(id: CheckId, status: CheckStatus, reason: CheckReason, recovery?: Recovery): PreflightCheck {
  return Object.freeze(recovery === undefined ? { id, status, reason } : { id, status, reason, recovery });
}

/** Every check before the preflight has looked at anything. */
export function initialChecks(): PreflightChecks {
  const checks = Object.fromEntries(CHECK_IDS.map((id) => [id, check(id, "pending", "checking")])) as Record<
    CheckId,
    PreflightCheck
  >;
  checks.control = check("control", "pending", "control-waiting");
  checks["heart-rate"] = check("heart-rate", "optional-skipped", "hr-skipped", "scan-hr");
  checks.safety = check("safety", "info", "safety", "open-settings");
  return Object.freeze(checks);
}

/** The content check: missing, or present but not verified by its hash. */
export function contentCheck(state: "ready" | "content-unavailable" | "content-corrupt"): PreflightCheck {
  return state === "ready" ? check("content", "ok", "ready") : check("content", "blocked", state, "back-to-library");
}

/** The FTP check: a current FTP is known. */
export function ftpCheck(known: boolean): PreflightCheck {
  return known ? check("ftp", "ok", "ready") : check("ftp", "blocked", "no-ftp", "open-settings");
}

/** The storage check over the free space, null when it could not be learned. */
export function storageCheck(availableBytes: number | null): PreflightCheck {
  if (availableBytes === null) return check("storage", "blocked", "probe-failed", "open-settings");
  return availableBytes >= JOURNAL_START_RESERVE_BYTES
    ? check("storage", "ok", "ready")
    : check("storage", "blocked", "low-storage", "open-settings");
}

/** How the last finalization of the pending recording failed, if it did. */
export type FinalizeFailureReason = "io" | "store" | "invalid-recording";

/**
 * The recording check. `saveOffered`: an interrupted recording whose recovery offers saving it as ended
 * early is finalized like a sealed one.
 */
export function recordingCheck(
  pending: PendingRecordingState,
  finalizeFailure: FinalizeFailureReason | null,
  saveOffered: boolean,
): PreflightCheck {
  switch (pending.kind) {
    case "none":
      return check("recording", "ok", "ready");
    case "active":
      return check("recording", "blocked", "recording-in-progress");
    case "interrupted":
    case "sealed":
      if (pending.kind === "interrupted" && !saveOffered) {
        return check("recording", "blocked", "recording-present", "discard-recording");
      }
      if (finalizeFailure === "invalid-recording") {
        return check("recording", "blocked", "recording-unprocessable", "discard-recording");
      }
      if (finalizeFailure !== null) return check("recording", "blocked", "recording-finalize-failed", "finalize-recording");
      return check("recording", "blocked", pending.kind === "sealed" ? "recording-sealed" : "recording-present", "finalize-recording");
    case "unreadable":
      if (!pending.transient) return check("recording", "blocked", "recording-unreadable", "discard-recording");
      return pending.recordingId === null
        ? check("recording", "blocked", "recording-unreadable", "recheck-recording")
        : check("recording", "blocked", "recording-unreadable", "finalize-recording");
  }
}

/** The answer of the Bluetooth permission ports. */
export type BlePermission = "not-applicable" | "granted" | "denied" | "denied-permanently";

/** The Bluetooth permission check. */
export function blePermissionCheck(permission: BlePermission): PreflightCheck {
  switch (permission) {
    case "not-applicable":
    case "granted":
      return check("ble-permission", "ok", permission);
    case "denied":
      return check("ble-permission", "blocked", "denied", "retry-permission");
    case "denied-permanently":
      return check("ble-permission", "blocked", "denied-permanently", "open-os-settings");
  }
}

/** The adapter check over the session's adapter word. */
export function adapterCheck(adapter: BleAdapterState): PreflightCheck {
  if (adapter === "powered-on") return check("adapter", "ok", "powered-on");
  return adapter === "unsupported"
    ? check("adapter", "blocked", "unsupported")
    : check("adapter", "blocked", adapter, "open-os-settings");
}

/** What the trainer check looks at. */
export interface TrainerFacts {
  readonly trainer: BleTrainerState;
  readonly capabilities: TrainerCapabilities | undefined;
  readonly connectionGeneration: number | null;
  readonly trainerless: boolean;
  readonly remembered: boolean;
}

/** The trainer check: ok only for a ready trainer with capabilities that allow ERG and a known generation. */
export function trainerCheck(facts: TrainerFacts): PreflightCheck {
  const { trainer, capabilities, connectionGeneration } = facts;
  const ready = trainer === "ready";
  const blockedReason =
    capabilities?.startBlockedReason ??
    (capabilities !== undefined && capabilities.powerRange === undefined ? "supported-power-range-unavailable" : undefined);
  if (ready && capabilities !== undefined && blockedReason === undefined && connectionGeneration !== null) {
    return check("trainer", "ok", "ready");
  }
  if (facts.trainerless) return check("trainer", "optional-skipped", "trainer-skipped");
  const reconnecting = trainer === "reconnect-exhausted" || trainer === "reconnect-wait";
  let reason: CheckReason;
  if (reconnecting) reason = "reconnect";
  else if (blockedReason !== undefined) reason = blockedReason;
  else if (ready && connectionGeneration === null) reason = "generation-unknown";
  else if (trainer === "connecting" || trainer === "discovering") reason = "trainer-connecting";
  else reason = "trainer-missing";
  let recovery: Recovery;
  if (reconnecting) recovery = "retry-reconnect";
  else if (blockedReason !== undefined || ready) recovery = "choose-another";
  else if (!facts.remembered) recovery = "scan";
  else recovery = "connect";
  return check("trainer", "blocked", reason, recovery);
}

/** The heart-rate check: connected, lost after having been connected in this preflight, or skipped. */
export function heartRateCheck(heartRate: BleHeartRateState, seen: boolean): PreflightCheck {
  if (heartRate === "ready") return check("heart-rate", "optional-ok", "hr-connected", "skip-hr");
  return seen
    ? check("heart-rate", "optional-lost", "hr-lost", "scan-hr")
    : check("heart-rate", "optional-skipped", "hr-skipped", "scan-hr");
}

/** The notification port's state: "active" (always on the desktop), "idle" (not asked yet) or denied. */
export type NotificationState = "active" | "idle" | "denied";

/** The notification check. */
export function notificationCheck(state: NotificationState): PreflightCheck {
  switch (state) {
    case "active":
      return check("notification", "ok", "ready");
    case "idle":
      return check("notification", "pending", "checking");
    case "denied":
      return check("notification", "warning", "notification-denied", "open-os-settings");
  }
}

/** What `evaluate` answers. */
export interface PreflightEvaluation {
  readonly trainerless: boolean;
  readonly blockers: readonly CheckId[];
  readonly warnings: readonly CheckId[];
  readonly canConfirmTarget: boolean;
}

const NEVER_BLOCKING: ReadonlySet<CheckId> = new Set(["heart-rate", "notification", "safety"]);
const DEVICE_CHECKS: ReadonlySet<CheckId> = new Set(["adapter", "trainer", "control"]);

/** What stands between the rider and the countdown. */
export function evaluate(checks: PreflightChecks): PreflightEvaluation {
  const trainerless = checks.trainer.status === "optional-skipped";
  const blockers = CHECK_IDS.filter(
    (id) => !NEVER_BLOCKING.has(id) && !(trainerless && DEVICE_CHECKS.has(id)) && checks[id].status !== "ok",
  );
  const warnings = CHECK_IDS.filter((id) => checks[id].status === "warning" || checks[id].status === "optional-lost");
  return Object.freeze({
    trainerless,
    blockers: Object.freeze(blockers),
    warnings: Object.freeze(warnings),
    canConfirmTarget: blockers.length === 0 && checks.notification.status !== "pending",
  });
}
