import type { FtpAssessmentProtocol } from "../content/rideContent";
import type { EngineState, SuggestFtpEffect } from "../engine/types";
import type { RideMetricsSnapshot } from "../metrics/accumulator";

export const FTP_SUGGESTION_FACTOR = 0.75;
export const FTP_SUGGESTION_WINDOW_SECONDS = 60;

interface SuggestionRule {
  readonly rule: FtpAssessmentProtocol["rule"];
  readonly protocolVersion: number;
  readonly ruleVersion: number;
  readonly scoresEndedAttempts: boolean;
}

const RULES: readonly SuggestionRule[] = Object.freeze([
  {
    rule: "ramp_75_best_rolling_60s",
    protocolVersion: 1,
    ruleVersion: 1,
    scoresEndedAttempts: false,
  },
  {
    rule: "ramp_75_best_rolling_60s",
    protocolVersion: 2,
    ruleVersion: 2,
    scoresEndedAttempts: true,
  },
]);

const ruleFor = (protocol: FtpAssessmentProtocol): SuggestionRule | undefined =>
  RULES.find((r) => r.rule === protocol.rule && r.protocolVersion === protocol.protocolVersion);

export function ftpSuggestionRuleVersion(protocol: FtpAssessmentProtocol): number | null {
  return ruleFor(protocol)?.ruleVersion ?? null;
}

/** 0.75 of a mean, halves up; integer window sums are rounded exactly. */
function suggestedWatts(bestMean: number): number {
  const sum = bestMean * FTP_SUGGESTION_WINDOW_SECONDS;
  const whole = Math.round(sum);
  if (Math.abs(sum - whole) < 1e-6) {
    const denominator = FTP_SUGGESTION_WINDOW_SECONDS / FTP_SUGGESTION_FACTOR;
    return Math.floor((whole + denominator / 2) / denominator);
  }
  return Math.floor(FTP_SUGGESTION_FACTOR * bestMean + 0.5);
}

export function computeFtpSuggestionWatts(
  snapshot: RideMetricsSnapshot,
  protocol: FtpAssessmentProtocol,
): number | null {
  const row = ruleFor(protocol);
  if (row === undefined) return null;
  const end = row.scoresEndedAttempts
    ? Math.min(protocol.scoredIntervalEndTick, snapshot.activeSeconds)
    : protocol.scoredIntervalEndTick;
  const best = snapshot.bestRollingAverageWattsWithin(
    FTP_SUGGESTION_WINDOW_SECONDS,
    protocol.scoredIntervalStartTick,
    end,
  );
  return best === null ? null : suggestedWatts(best);
}

export function computeFtpSuggestion(
  state: EngineState,
  snapshot: RideMetricsSnapshot,
): SuggestFtpEffect | null {
  const protocol = state.content.ftpAssessmentProtocol;
  if (
    !state.assessment ||
    protocol === undefined ||
    state.phase !== "finalized" ||
    !state.assessmentEligible
  ) {
    return null;
  }
  if (snapshot.activeSeconds !== state.activeWorkoutSeconds) return null;
  const ruleVersion = ftpSuggestionRuleVersion(protocol);
  const watts = computeFtpSuggestionWatts(snapshot, protocol);
  if (ruleVersion === null || watts === null || watts <= 0) return null;
  return Object.freeze({ kind: "suggestFtp", watts, ruleVersion });
}
