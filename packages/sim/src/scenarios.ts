import { contentFromRows, type FtpAssessmentProtocol, type SegmentRow } from "@corvanta/domain";
import type { ComplianceProfile, Scenario } from "./scenario";

const WORKOUT_VERSION_ID = "01943b2c-0000-7000-8000-000000000001";

const workout = (rows: readonly SegmentRow[], ftpAssessmentProtocol?: FtpAssessmentProtocol) =>
  contentFromRows(WORKOUT_VERSION_ID, rows, ftpAssessmentProtocol);

const STEADY: ComplianceProfile = Object.freeze({
  jitterWatts: 4,
  cadenceBaseRpm: 86,
  cadenceDriftRpmPerSecond: 0.002,
});

function steady(
  name: string,
  seconds: number,
  percent: number,
  ftp: number,
  extra: Partial<Scenario> = {},
): Scenario {
  return Object.freeze({
    name,
    workout: workout([[seconds, percent]]),
    riderFtpWatts: ftp,
    complianceBySegment: [STEADY],
    incidents: [],
    ...extra,
  });
}

export const SMOOTH_COMPLETED_SCENARIO = steady("smooth-completed", 1200, 72, 250);

export const PAUSE_RESUME_SCENARIO = steady("pause-resume", 1200, 76, 265, {
  incidents: [
    { kind: "intensity-nudge", atWorkoutSecond: 120, deltaPercent: 5 },
    { kind: "pause-resume", atWorkoutSecond: 300, resumeAfterSeconds: 15 },
  ],
});

export const DISCONNECT_RECONNECT_SCENARIO = steady("disconnect-reconnect", 1200, 80, 240, {
  incidents: [{ kind: "control-lost", atWorkoutSecond: 420, reconnectAfterSeconds: 8 }],
});

export const HR_GAPS_SCENARIO = steady("hr-gaps", 1200, 68, 280, {
  complianceBySegment: [
    {
      jitterWatts: 3,
      cadenceBaseRpm: 82,
      cadenceDriftRpmPerSecond: 0.004,
      heartRate: {
        startBpm: 112,
        endBpm: 166,
        dropoutWindows: [
          { startOffsetSeconds: 180, durationSeconds: 20 },
          { startOffsetSeconds: 780, durationSeconds: 45 },
        ],
      },
    },
  ],
});

export const ENDED_EARLY_SCENARIO = steady("ended-early", 1200, 88, 255, {
  incidents: [{ kind: "end-early", atWorkoutSecond: 240, choice: "save-ended-early" }],
});

export const TWO_HOUR_COMPLETED_SCENARIO = steady("two-hour-completed", 7200, 70, 250, {
  complianceBySegment: [{ jitterWatts: 5, cadenceBaseRpm: 84, cadenceDriftRpmPerSecond: 0.001 }],
});

export const ASSESSMENT_SCENARIO: Scenario = Object.freeze({
  name: "assessment",
  workout: workout(
    [
      [60, 55],
      [120, 80, 120],
      [60, 55],
    ],
    {
      protocolVersion: 1,
      scoredIntervalStartTick: 60,
      scoredIntervalEndTick: 180,
      rule: "ramp_75_best_rolling_60s",
    },
  ),
  riderFtpWatts: 250,
  complianceBySegment: [STEADY, STEADY, STEADY],
  incidents: [],
});

export const CANONICAL_SCENARIOS: readonly Scenario[] = Object.freeze([
  SMOOTH_COMPLETED_SCENARIO,
  PAUSE_RESUME_SCENARIO,
  DISCONNECT_RECONNECT_SCENARIO,
  HR_GAPS_SCENARIO,
  ENDED_EARLY_SCENARIO,
  TWO_HOUR_COMPLETED_SCENARIO,
  ASSESSMENT_SCENARIO,
]);
