import type { RideContent } from "../content/rideContent";
import { issue, type ValidationIssue } from "../result/result";
import type { RideOutcome } from "../records/vocabularies";

export const ENGINE_COUNTDOWN_MS = 3000;
export const TRAINER_SILENCE_PAUSE_MS = 5000;
export const INTENSITY_MIN_PERCENT = 50;
export const INTENSITY_MAX_PERCENT = 150;
export const INTENSITY_STEP_PERCENT = 5;
export const TARGET_KEEPALIVE_SECONDS = 5;
export const ENGINE_SNAPSHOT_SCHEMA_VERSION = 1;
export const UNKNOWN_SNAPSHOT_VERSION = issue(
  "$.snapshotSchemaVersion",
  "unknown-version",
  `expected snapshot schema version ${ENGINE_SNAPSHOT_SCHEMA_VERSION}`,
);
export const REWIND_GRACE_SECONDS = 3;

export const ENGINE_PHASES = Object.freeze([
  "preflight",
  "countdown",
  "riding",
  "erg-off",
  "manual-pause",
  "reconnecting",
  "ending",
  "finalized",
  "discarded",
] as const);
export const ENGINE_END_CHOICES = Object.freeze([
  "continue",
  "save-ended-early",
  "discard",
] as const);
export const ENGINE_REJECTION_CODES = Object.freeze([
  "illegal-phase",
  "duplicate",
  "stale-generation",
  "out-of-range",
  "not-confirmable",
] as const);
export const ENGINE_BOOKKEEPING_EVENTS = Object.freeze([
  "trainerConnected",
  "trainerControlGranted",
  "trainerControlLost",
  "trainerLost",
  "hrConnected",
  "hrLost",
] as const);
export const ENGINE_TRAINER_INTENTS = Object.freeze([
  "request-control",
  "start-resume",
  "set-target-power",
  "stop",
  "pause",
] as const);
export const ENGINE_JOURNAL_EVENTS = Object.freeze([
  "ride-started",
  "countdown-finished",
  "paused",
  "resumed",
  "erg-off",
  "erg-on",
  "intensity-changed",
  "intensity-lock-engaged",
  "intensity-lock-released",
  "target-changed",
  "jumped",
  "control-lost",
  "control-regained",
  "reconnect-started",
  "ended",
  "discarded",
  "resumed-from-snapshot",
] as const);

export type EnginePhase = (typeof ENGINE_PHASES)[number];
export type EngineEndChoice = (typeof ENGINE_END_CHOICES)[number];
export type EngineRejectionCode = (typeof ENGINE_REJECTION_CODES)[number];
export type EngineTrainerIntent = (typeof ENGINE_TRAINER_INTENTS)[number];
export type EngineJournalEventName = (typeof ENGINE_JOURNAL_EVENTS)[number];
export type PendingConfirmation = "resume" | "erg-on";

export interface SkipRange {
  readonly fromTick: number;
  readonly toTick: number;
}

export interface TrainerSample {
  readonly receiptMonotonicMs: number;
  readonly powerWatts?: number;
  readonly cadenceRpm?: number;
}

export interface HeartRateSample {
  readonly receiptMonotonicMs: number;
  readonly heartRateBpm: number;
}

export interface EngineState {
  readonly phase: EnginePhase;
  readonly outcome: RideOutcome | null;
  readonly content: RideContent;
  readonly ftpWatts: number;
  readonly assessment: boolean;
  readonly trainerless: boolean;
  readonly startedAtWallMs: number;
  readonly activeWorkoutSeconds: number;
  readonly skips: readonly SkipRange[];
  readonly lastMonotonicMs: number;
  readonly activeTimeAnchorMs: number | null;
  readonly activeMsIntoSecond: number;
  readonly intensityPercent: number;
  readonly pendingConfirmation: PendingConfirmation | null;
  readonly countdownEndsAtMs: number | null;
  readonly connectionGeneration: number;
  readonly trainerConnected: boolean;
  readonly controlGranted: boolean;
  readonly hrConnected: boolean;
  readonly lastTrainerEvidenceMs: number | null;
  readonly pendingTrainerSamples: readonly TrainerSample[];
  readonly pendingHrSamples: readonly HeartRateSample[];
  readonly lastTargetWatts: number | null;
  readonly assessmentEligible: boolean;
  readonly lockedIntensityPercent: number | null;
}

type Plain<K extends string> = { readonly kind: K; readonly monotonicMs: number };

export type EngineEvent =
  | Plain<
      | "start"
      | "manualPause"
      | "requestResume"
      | "confirmResume"
      | "requestErgOff"
      | "requestErgOn"
      | "confirmErgOn"
      | "skipInterval"
      | "rewindInterval"
      | "requestEnd"
      | "discard"
      | "hrConnected"
      | "hrLost"
      | "advanceTo"
    >
  | (Plain<"adjustIntensity"> & { readonly deltaPercent: number })
  | (Plain<"seekTo"> & { readonly tick: number })
  | (Plain<"endChoice"> & { readonly choice: EngineEndChoice })
  | (Plain<"trainerSample"> & {
      readonly connectionGeneration: number;
      readonly receiptMonotonicMs: number;
      readonly powerWatts?: number;
      readonly cadenceRpm?: number;
    })
  | (Plain<"hrSample"> & { readonly receiptMonotonicMs: number; readonly heartRateBpm: number })
  | (Plain<"trainerConnected" | "trainerControlGranted" | "trainerControlLost" | "trainerLost"> & {
      readonly generation: number;
    });

export type EngineEventKind = EngineEvent["kind"];

const PAYLOAD_JOURNAL_EVENTS = Object.freeze([
  "intensity-changed",
  "intensity-lock-engaged",
  "intensity-lock-released",
  "target-changed",
  "jumped",
  "ended",
] as const);

/** Journal events that carry nothing beyond their name. */
export type BareJournalEventName = Exclude<
  EngineJournalEventName,
  (typeof PAYLOAD_JOURNAL_EVENTS)[number]
>;

export const ENGINE_BARE_JOURNAL_EVENTS: readonly BareJournalEventName[] = Object.freeze(
  ENGINE_JOURNAL_EVENTS.filter(
    (event): event is BareJournalEventName =>
      !(PAYLOAD_JOURNAL_EVENTS as readonly string[]).includes(event),
  ),
);

export type JournalEventEffect =
  | { readonly kind: "journalEvent"; readonly event: BareJournalEventName }
  | {
      readonly kind: "journalEvent";
      readonly event: "intensity-changed" | "intensity-lock-engaged" | "intensity-lock-released";
      readonly percent: number;
    }
  | { readonly kind: "journalEvent"; readonly event: "target-changed"; readonly watts: number }
  | { readonly kind: "journalEvent"; readonly event: "jumped"; readonly activeSeconds: number }
  | { readonly kind: "journalEvent"; readonly event: "ended"; readonly outcome: RideOutcome };

export interface JournalSampleEffect {
  readonly kind: "journalSample";
  readonly workoutTick: number;
  readonly activeSecondOrdinal: number;
  readonly powerWatts?: number;
  readonly cadenceRpm?: number;
  readonly heartRateBpm?: number;
  readonly receiptMonotonicMs?: number;
  readonly targetWatts: number;
  readonly intensityPercent: number;
  readonly ergOn: boolean;
}

export interface MetricsSampleEffect {
  readonly kind: "metricsSample";
  readonly powerWatts?: number;
  readonly cadenceRpm?: number;
  readonly heartRateBpm?: number;
}

export type TrainerIntentEffect =
  | {
      readonly kind: "trainerIntent";
      readonly intent: Exclude<EngineTrainerIntent, "set-target-power">;
    }
  | {
      readonly kind: "trainerIntent";
      readonly intent: "set-target-power";
      readonly targetWatts: number;
    };

export type EngineEffect =
  JournalEventEffect | JournalSampleEffect | MetricsSampleEffect | TrainerIntentEffect;

export interface SuggestFtpEffect {
  readonly kind: "suggestFtp";
  readonly watts: number;
  readonly ruleVersion: number;
}

export interface EngineRejection {
  readonly code: EngineRejectionCode;
  readonly message: string;
}

export interface EngineTransition {
  readonly state: EngineState;
  readonly effects: readonly EngineEffect[];
  readonly rejection?: EngineRejection;
}

export type EngineIssues = readonly ValidationIssue[];
