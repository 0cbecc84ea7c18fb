import { sha256Text } from "@corvanta/domain";
import { buildGeneratedWorkout } from "../generated/builder";
import type { CueSnapshot } from "./cues";
import type { CoachRideView } from "./rideState";

/** A cockpit view of a riding trainer in the second of three intervals. */
export function rideView(overrides: Partial<CoachRideView> = {}): CoachRideView {
  return {
    state: "riding",
    terminal: false,
    trainer: "connected",
    elapsedSeconds: 125,
    remainingSeconds: 475,
    intensityPercent: 100,
    currentInterval: {
      index: 2,
      count: 3,
      targetWatts: 180.4,
      targetFtpPercent: 72.2,
      endsInSeconds: 55,
      ramp: false,
    },
    nextInterval: { targetWatts: 120, targetFtpPercent: 48, durationSeconds: 300 },
    power3s: 184,
    cadence: 91,
    heartRate: 142,
    targetStatus: { kind: "on-target", watts: 0 },
    ...overrides,
  };
}

/** A cue snapshot over a workout of 60 s + 120 s + 60 s with cues at 0, 70 and 200 s. */
export function cueSnapshot(
  view: Partial<CoachRideView> = {},
  preferences: Partial<CueSnapshot["preferences"]> = {},
): CueSnapshot {
  const built = buildGeneratedWorkout(
    {
      name: "Sweet spot",
      description: "",
      segments: [
        { durationSeconds: 60, startFtpPercent: 50, endFtpPercent: 50 },
        { durationSeconds: 120, startFtpPercent: 90, endFtpPercent: 90 },
        { durationSeconds: 60, startFtpPercent: 50, endFtpPercent: 50 },
      ],
      timedInstructions: [
        { tickSeconds: 0, text: "Easy spin" },
        { tickSeconds: 70, text: "Hold it steady" },
        { tickSeconds: 200, text: "Cool down now" },
      ],
    },
    { id: "0190a000-0000-7000-8000-000000000001", sha256: sha256Text },
  );
  if (!built.ok) throw new Error("fixture does not build");
  return {
    content: built.value.content,
    view: rideView({ elapsedSeconds: 0, remainingSeconds: 240, ...view }),
    summary: { name: "Sweet spot" },
    preferences: { style: "professional", voice: null, cues: true, comments: true, ...preferences },
  };
}
