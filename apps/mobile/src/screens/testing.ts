import type { LocalRide } from "../rider/schemas";

/** A ride id whose last digits are `n`. */
export const rideIdOf = (n: number) => `01890a5d-ac96-7aaa-8bcc-${String(n).padStart(12, "0")}`;
/** A workout version id whose last digits are `n`. */
export const versionIdOf = (n: number) => `01890a5d-ac96-7bbb-8bcc-${String(n).padStart(12, "0")}`;

/** A completed hour-long ride with power and cadence but no heart rate. */
export function localRide(overrides: Partial<LocalRide> = {}): LocalRide {
  return {
    rideId: rideIdOf(1),
    workoutVersionId: versionIdOf(1),
    contentHash: "a".repeat(64),
    ftpRecordId: "01890a5d-ac96-7ccc-8bcc-b302099a8057",
    ftpWatts: 250,
    intensityPercent: 100,
    outcome: "completed",
    startedAt: "2026-12-27T10:00:00.000Z",
    endedAt: "2026-12-27T11:00:00.000Z",
    plannedSeconds: 3600,
    activeSeconds: 3600,
    elapsedSeconds: 3600,
    completionRatio: 1,
    averagePowerWatts: 200.4,
    normalizedPowerWatts: 210.6,
    maxPowerWatts: 400,
    kilojoules: 720.4,
    intensityFactor: 0.844,
    tss: 70.5,
    averageCadenceRpm: 89.6,
    maxCadenceRpm: 110,
    averageHeartRateBpm: null,
    maxHeartRateBpm: null,
    ftpSuggestion: null,
    fit: { byteCount: 1024, sha256: "b".repeat(64) },
    finalizedAt: "2026-12-27T11:00:01.000Z",
    ...overrides,
  };
}
