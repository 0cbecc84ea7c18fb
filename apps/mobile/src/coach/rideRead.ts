import type { RideContent } from "@corvanta/domain";
import type { CuePreferences } from "./cues";
import { buildCoachRideState, RUNNING_STATES, type CoachRideView } from "./rideState";
import type { CoachRideRead } from "./types";

/** The ride as the cockpit store holds it. */
export interface CoachRideSource {
  /** The ride engine's phase, or null without an engine. */
  enginePhase(): string | null;
  /** The cockpit view for the engine's content and FTP. */
  view(): CoachRideView | null;
  content(): RideContent | null;
  ftpWatts(): number | null;
}

/** What the rider set for the coach during this ride. */
export interface CoachRideSettings {
  readonly preferences: CuePreferences | undefined;
  readonly summary: { readonly name: string } | null;
}

const ENDED = new Set(["finalized", "discarded"]);

/** Whether the ride counts as active for the coach: an engine that is neither finalized nor discarded. */
export function isCoachRideActive(source: CoachRideSource): boolean {
  const phase = source.enginePhase();
  return phase !== null && !ENDED.has(phase);
}

/** The ride state the coach reads; null without an active ride or with a terminal view. */
export function readRideState(
  source: CoachRideSource,
  settings: CoachRideSettings,
): CoachRideRead | null {
  if (!isCoachRideActive(source)) return null;
  const view = source.view();
  if (view === null || view.terminal) return null;
  const content = source.content();
  const interval = view.currentInterval;
  return {
    text: buildCoachRideState(view, source.ftpWatts()),
    intervalKey: interval === null ? null : `${interval.index}/${interval.count}`,
    rideRunning: RUNNING_STATES.has(view.state),
    cueSnapshot:
      settings.preferences === undefined || content === null
        ? null
        : {
            content,
            view,
            summary: settings.summary ?? { name: "" },
            preferences: settings.preferences,
          },
  };
}
