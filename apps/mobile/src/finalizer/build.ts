import {
  computeFtpSuggestion,
  plannedDurationSeconds,
  type EngineState,
  type RideOutcome,
  type RideRecording,
} from "@corvanta/domain";
import { createFitWriter, validateFitFile } from "@corvanta/fit";
import type { JournalEntry, RecordingHeader } from "../journal";
import { localRideParser, type LocalRide } from "../rider/schemas";
import { replayIntoFitWriter, replayMetrics } from "./replay";

export interface FinalizeInput {
  readonly metadata: RideRecording;
  readonly header: RecordingHeader;
  readonly entries: readonly JournalEntry[];
  readonly snapshot: EngineState;
}

export type BuildResult =
  | {
      readonly ok: true;
      readonly value: { readonly ride: LocalRide; readonly fitBytes: Uint8Array };
    }
  | { readonly ok: false; readonly reason: "no-ended" | "invalid-fit" | "invalid-ride" };

const iso = (ms: number) => new Date(ms).toISOString();

function closingEnd(
  entries: readonly JournalEntry[],
): { outcome: RideOutcome; wallMs: number } | null {
  for (let i = entries.length - 1; i >= 0; i -= 1) {
    const effect = entries[i]!.effect;
    if (effect.kind !== "journalEvent") continue;
    if (effect.event === "discarded") return null;
    if (effect.event === "ended")
      return { outcome: (effect as { outcome: RideOutcome }).outcome, wallMs: entries[i]!.wallMs };
  }
  return null;
}

function lastIntensity(entries: readonly JournalEntry[]): number | null {
  for (let i = entries.length - 1; i >= 0; i -= 1) {
    const effect = entries[i]!.effect;
    if (effect.kind === "journalEvent" && effect.event === "intensity-changed") {
      return (effect as { percent: number }).percent;
    }
  }
  return null;
}

/** Turns a sealed journal into a stored ride and its validated FIT bytes. */
export function buildFinalizedRide(
  input: FinalizeInput,
  options: { sha256Bytes: (bytes: Uint8Array) => string; finalizedAtMs: number },
): BuildResult {
  const end = closingEnd(input.entries);
  if (end === null) return { ok: false, reason: "no-ended" };
  const { header } = input;
  const writer = createFitWriter({
    startedAtWallMs: header.startedAtWallMs,
    ftpWatts: header.ftpWatts,
    sha256: options.sha256Bytes,
  });
  if (!writer.ok) return { ok: false, reason: "invalid-fit" };
  if (!replayIntoFitWriter(writer.value, input.entries, header.startedAtWallMs).ok)
    return { ok: false, reason: "invalid-fit" };
  const fit = writer.value.finalize(end.outcome);
  if (!fit.ok) return { ok: false, reason: "invalid-fit" };
  const summary = validateFitFile(fit.value.bytes);
  if (!summary.ok) return { ok: false, reason: "invalid-fit" };
  const metrics = replayMetrics(input.entries);
  const plannedSeconds = plannedDurationSeconds(input.snapshot.content);
  const suggestion = computeFtpSuggestion(input.snapshot, metrics);
  let candidate: unknown;
  try {
    candidate = {
      rideId: input.metadata.id,
      workoutVersionId: input.metadata.workoutVersionId,
      contentHash: header.contentHash,
      ftpRecordId: input.metadata.ftpRecordId,
      ftpWatts: header.ftpWatts,
      intensityPercent: lastIntensity(input.entries) ?? input.snapshot.intensityPercent,
      outcome: end.outcome,
      startedAt: iso(header.startedAtWallMs),
      endedAt: iso(end.wallMs),
      plannedSeconds,
      activeSeconds: metrics.activeSeconds,
      elapsedSeconds: summary.value.totalElapsedSeconds,
      completionRatio: metrics.completionRatio(plannedSeconds),
      averagePowerWatts: metrics.averagePowerWatts,
      normalizedPowerWatts: metrics.normalizedPowerWatts,
      maxPowerWatts: metrics.maxPowerWatts,
      kilojoules: metrics.kilojoules,
      intensityFactor: metrics.intensityFactor(header.ftpWatts),
      tss: metrics.tss(header.ftpWatts),
      averageCadenceRpm: metrics.averageCadenceRpm,
      maxCadenceRpm: metrics.maxCadenceRpm,
      averageHeartRateBpm: metrics.averageHeartRateBpm,
      maxHeartRateBpm: metrics.maxHeartRateBpm,
      ftpSuggestion:
        suggestion === null
          ? null
          : { watts: suggestion.watts, ruleVersion: suggestion.ruleVersion },
      fit: { byteCount: fit.value.byteCount, sha256: fit.value.sha256 },
      finalizedAt: iso(options.finalizedAtMs),
    };
  } catch {
    return { ok: false, reason: "invalid-ride" };
  }
  const ride = localRideParser(candidate, "$");
  if (!ride.ok) return { ok: false, reason: "invalid-ride" };
  return { ok: true, value: { ride: ride.value, fitBytes: fit.value.bytes } };
}
