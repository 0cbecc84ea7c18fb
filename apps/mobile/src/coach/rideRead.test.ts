import { describe, expect, it } from "vitest";
import { isRideState } from "../ai";
import { readRideState, type CoachRideSource } from "./rideRead";
import { cueSnapshot, rideView } from "./testing";

const { content } = cueSnapshot();
const source = (phase: string | null, view = rideView()): CoachRideSource => ({
  enginePhase: () => phase,
  view: () => view,
  content: () => content,
  ftpWatts: () => 250,
});
const PREFERENCES = { style: "professional", voice: null, cues: true, comments: false } as const;

describe("readRideState", () => {
  it.each([
    ["no engine", source(null)],
    ["a finalized engine", source("finalized")],
    ["a discarded engine", source("discarded")],
    ["a terminal view", source("ending", rideView({ terminal: true }))],
  ])("is null for %s", (_, s) => {
    expect(readRideState(s, { preferences: PREFERENCES, summary: null })).toBeNull();
  });

  it("reads the text, interval key, running flag and, with preferences, the cue snapshot", () => {
    const read = readRideState(source("riding"), {
      preferences: PREFERENCES,
      summary: { name: "Sweet spot" },
    });
    expect(read).toMatchObject({ intervalKey: "2/3", rideRunning: true });
    expect(isRideState(read!.text)).toBe(true);
    expect(read?.cueSnapshot).toMatchObject({
      summary: { name: "Sweet spot" },
      preferences: PREFERENCES,
    });
    const paused = readRideState(
      source("manual-pause", rideView({ state: "paused", currentInterval: null })),
      {
        preferences: undefined,
        summary: null,
      },
    );
    expect(paused).toMatchObject({ intervalKey: null, rideRunning: false, cueSnapshot: null });
  });
});
