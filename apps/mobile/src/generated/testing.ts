import { sha256Text } from "@corvanta/domain";
import type { WorkoutDesign } from "./builder";

/** Workout version ids for tests, one per index. */
export const workoutId = (index: number): string =>
  `0190a000-0000-7000-8000-${index.toString(16).padStart(12, "0")}`;

/** A small valid design: warm up, two efforts, cool down, two cues. */
export function sampleDesign(overrides: Partial<WorkoutDesign> = {}): WorkoutDesign {
  return {
    name: "Tempo pairs",
    description: "Two tempo blocks.",
    segments: [
      { durationSeconds: 300, startFtpPercent: 50, endFtpPercent: 70 },
      { durationSeconds: 240, startFtpPercent: 88, endFtpPercent: 88 },
      { durationSeconds: 120, startFtpPercent: 55, endFtpPercent: 55 },
      { durationSeconds: 240, startFtpPercent: 90.5, endFtpPercent: 90.5 },
      { durationSeconds: 180, startFtpPercent: 60, endFtpPercent: 40 },
    ],
    timedInstructions: [
      { tickSeconds: 540, text: "Hold steady" },
      { tickSeconds: 300, text: "First effort" },
    ],
    ...overrides,
  };
}

export const testSha256 = sha256Text;
