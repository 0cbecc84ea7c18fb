// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { PendingRecordingState } from "../finalizer/finalizer";
import type { TrainerCapabilities } from "../ble/types";
import {
  check,
  evaluate,
  initialChecks,
  recordingCheck,
  settingsSectionOf,
  storageCheck,
  trainerCheck,
  type FinalizeFailureReason,
  type PreflightChecks,
  type TrainerFacts,
} from "./checks";
import { createCountdown } from "./countdown";

const ID = "0194a000-0000-7000-8000-00000000d001";

describe("recording check", () => {
  it.each<[string, PendingRecordingState, FinalizeFailureReason | null, boolean, string, string | undefined]>([
    ["nothing pending", { kind: "none" }, null, false, "ok:ready", undefined],
    ["an active recording", { kind: "active" }, null, false, "blocked:recording-in-progress", undefined],
    ["a sealed recording", { kind: "sealed", recordingId: ID }, null, false, "blocked:recording-sealed", "finalize-recording"],
    ["a sealed one whose finalization failed on io", { kind: "sealed", recordingId: ID }, "io", false, "blocked:recording-finalize-failed", "finalize-recording"],
    ["a sealed one whose finalization failed on the store", { kind: "sealed", recordingId: ID }, "store", false, "blocked:recording-finalize-failed", "finalize-recording"],
    ["a sealed one that cannot be processed", { kind: "sealed", recordingId: ID }, "invalid-recording", false, "blocked:recording-unprocessable", "discard-recording"],
    ["an interrupted one without a save offer", { kind: "interrupted", recordingId: ID }, null, false, "blocked:recording-present", "discard-recording"],
    ["an interrupted one that can be saved as ended early", { kind: "interrupted", recordingId: ID }, null, true, "blocked:recording-present", "finalize-recording"],
    ["a saved interrupted one whose finalization failed", { kind: "interrupted", recordingId: ID }, "io", true, "blocked:recording-finalize-failed", "finalize-recording"],
    ["a transient unreadable without id", { kind: "unreadable", recordingId: null, transient: true }, null, false, "blocked:recording-unreadable", "recheck-recording"],
    ["a transient unreadable with id", { kind: "unreadable", recordingId: ID, transient: true }, null, false, "blocked:recording-unreadable", "finalize-recording"],
    ["a lasting unreadable", { kind: "unreadable", recordingId: ID, transient: false }, null, false, "blocked:recording-unreadable", "discard-recording"],
  ])("%s", (_name, pending, failure, saveOffered, expected, recovery) => {
    const result = recordingCheck(pending, failure, saveOffered);
    expect(`${result.status}:${result.reason}`).toBe(expected);
    expect(result.recovery).toBe(recovery);
  });
});

describe("trainer check", () => {
  const range = { minimumWatts: 0, maximumWatts: 2000, minimumIncrementWatts: 1 };
  const good: TrainerCapabilities = { powerRange: range };
  const facts = (patch: Partial<TrainerFacts>): TrainerFacts => ({
    trainer: "ready",
    capabilities: good,
    connectionGeneration: 1,
    trainerless: false,
    remembered: false,
    ...patch,
  });

  it.each<[string, Partial<TrainerFacts>, string]>([
    ["ready with capabilities and a generation", {}, "ok:ready:-"],
    ["waiting to reconnect", { trainer: "reconnect-wait", connectionGeneration: null }, "blocked:reconnect:retry-reconnect"],
    ["out of reconnect attempts, blocked capabilities too", { trainer: "reconnect-exhausted", capabilities: { startBlockedReason: "control-point-unavailable" } }, "blocked:reconnect:retry-reconnect"],
    ["a start-blocked reason", { capabilities: { powerRange: range, startBlockedReason: "target-power-unsupported" } }, "blocked:target-power-unsupported:choose-another"],
    ["capabilities without a power range", { capabilities: {} }, "blocked:supported-power-range-unavailable:choose-another"],
    ["ready without a generation", { connectionGeneration: null }, "blocked:generation-unknown:choose-another"],
    ["connecting", { trainer: "connecting", capabilities: undefined, connectionGeneration: null }, "blocked:trainer-connecting:scan"],
    ["discovering a remembered trainer", { trainer: "discovering", capabilities: undefined, remembered: true }, "blocked:trainer-connecting:connect"],
    ["none, none remembered", { trainer: "idle", capabilities: undefined, connectionGeneration: null }, "blocked:trainer-missing:scan"],
    ["none, one remembered", { trainer: "idle", capabilities: undefined, remembered: true }, "blocked:trainer-missing:connect"],
    ["riding without one", { trainer: "idle", capabilities: undefined, trainerless: true }, "optional-skipped:trainer-skipped:-"],
    ["a ready trainer wins over the choice to ride without", { trainerless: true }, "ok:ready:-"],
  ])("%s", (_name, patch, expected) => {
    const result = trainerCheck(facts(patch));
    expect(`${result.status}:${result.reason}:${result.recovery ?? "-"}`).toBe(expected);
  });
});

describe("evaluate", () => {
  const allOk = (): PreflightChecks => {
    const checks = { ...initialChecks() } as Record<keyof PreflightChecks, ReturnType<typeof check>>;
    for (const id of ["content", "ftp", "storage", "recording", "ble-permission", "adapter", "trainer", "control", "notification"] as const) {
      checks[id] = check(id, "ok", "ready");
    }
    return checks;
  };
  const withChecks = (...changes: ReturnType<typeof check>[]) => {
    const checks = { ...allOk() } as Record<string, ReturnType<typeof check>>;
    for (const change of changes) checks[change.id] = change;
    return checks as PreflightChecks;
  };

  it.each<[string, PreflightChecks, Partial<ReturnType<typeof evaluate>>]>([
    ["every check passed", allOk(), { blockers: [], warnings: [], canConfirmTarget: true, trainerless: false }],
    [
      "blockers in check order, optional and informational rows never block",
      withChecks(check("control", "pending", "control-waiting"), check("ftp", "blocked", "no-ftp"), check("heart-rate", "optional-lost", "hr-lost")),
      { blockers: ["ftp", "control"], warnings: ["heart-rate"], canConfirmTarget: false },
    ],
    [
      "without a trainer the adapter, trainer and control do not block",
      withChecks(check("trainer", "optional-skipped", "trainer-skipped"), check("adapter", "blocked", "powered-off"), check("control", "pending", "control-waiting")),
      { blockers: [], trainerless: true, canConfirmTarget: true },
    ],
    [
      "without a trainer the permission still blocks",
      withChecks(check("trainer", "optional-skipped", "trainer-skipped"), check("ble-permission", "blocked", "denied")),
      { blockers: ["ble-permission"], canConfirmTarget: false },
    ],
    ["a pending notification check", withChecks(check("notification", "pending", "checking")), { blockers: [], canConfirmTarget: false }],
    ["a denied notification is a warning only", withChecks(check("notification", "warning", "notification-denied")), { warnings: ["notification"], canConfirmTarget: true }],
  ])("%s", (_name, checks, expected) => {
    expect(evaluate(checks)).toMatchObject(expected);
  });
});

describe("storage, settings sections and the countdown", () => {
  it.each<[number | null, string]>([
    [33554431, "blocked:low-storage"],
    [33554432, "ok:ready"],
    [null, "blocked:probe-failed"],
  ])("%s free bytes: %s", (bytes, expected) => {
    const result = storageCheck(bytes);
    expect(`${result.status}:${result.reason}`).toBe(expected);
  });

  it.each([
    ["ftp", "ftp"],
    ["storage", "local-data"],
    ["recording", "local-data"],
    ["safety", "safety"],
    ["content", "local-data"],
    [undefined, "local-data"],
  ] as const)("settings for %s open %s", (id, section) => {
    expect(settingsSectionOf(id)).toBe(section);
  });

  it("counts down 3000 ms without ever going back up, and cancels only a running countdown", () => {
    let now = 1000;
    const countdown = createCountdown(() => now);
    let value = countdown.start();
    expect(value).toEqual({ phase: "running", remainingMs: 3000, endsAtMs: 4000 });
    now = 2500;
    value = countdown.tick(value);
    expect(value.remainingMs).toBe(1500);
    now = 2000;
    expect(countdown.tick(value).remainingMs).toBe(1500);
    now = 4200;
    value = countdown.tick(value);
    expect(value).toMatchObject({ phase: "finished", remainingMs: 0 });
    expect(countdown.cancel(value).phase).toBe("finished");
    expect(countdown.cancel(countdown.start()).phase).toBe("cancelled");
  });
});
