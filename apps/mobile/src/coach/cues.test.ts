import { describe, expect, it } from "vitest";
import { canonicalWelcome } from "../ai";
import {
  createWelcomeCache,
  deviceCue,
  INITIAL_CUE_CURSOR,
  selectProactiveCoachCue,
  type CueCursor,
  type CueSnapshot,
} from "./cues";
import { cueSnapshot } from "./testing";

function run(steps: readonly CueSnapshot[], english = false) {
  let cursor: CueCursor = INITIAL_CUE_CURSOR;
  return steps.map((snapshot) => {
    const before = cursor;
    const selection = selectProactiveCoachCue(snapshot, cursor);
    cursor = selection.cursor;
    return { welcome: selection.welcome, text: deviceCue(snapshot, before, cursor, english) };
  });
}

const interval = (index: number, targetWatts = 150) => ({
  currentInterval: {
    index,
    count: 3,
    targetWatts,
    targetFtpPercent: 60,
    endsInSeconds: 30,
    ramp: false,
  },
});

describe("the device cues", () => {
  it("welcomes once with the ride's numbers, then says interval changes and fresh instructions", () => {
    const steps = run([
      cueSnapshot({ elapsedSeconds: 0, ...interval(1) }),
      cueSnapshot({ elapsedSeconds: 30, ...interval(1) }),
      cueSnapshot({ elapsedSeconds: 61, ...interval(2, 270) }),
      cueSnapshot({ elapsedSeconds: 72, ...interval(2, 270) }),
      cueSnapshot({ elapsedSeconds: 80, ...interval(2, 270) }),
    ]);
    expect(steps[0]?.welcome).toBe(
      '{"durationSeconds":240,"intervals":3,"targetWatts":150,"targetFtpPercent":60,"style":"professional"}',
    );
    expect(canonicalWelcome(steps[0]!.welcome!)).toBe(steps[0]!.welcome);
    expect(steps.map((s) => s.text)).toEqual([
      "Comenzamos. Sweet spot Intervalo 1 de 3. 150 watts (60% FTP). Easy spin",
      "",
      "Intervalo 2 de 3. 270 watts (60% FTP).",
      "Hold it steady",
      "",
    ]);
    expect(steps.slice(1).every((s) => s.welcome === null)).toBe(true);
  });

  it.each([
    [{ cues: true, comments: false }, false, "Intervalo 1 de 3. 150 watts (60% FTP)."],
    [{ cues: false, comments: true }, false, "Comenzamos. Sweet spot Easy spin"],
    [
      { cues: true, comments: true },
      true,
      "Let’s start. Sweet spot Interval 1 of 3. 150 watts (60% FTP). Easy spin",
    ],
    [{ cues: false, comments: false }, false, ""],
  ])("says the start with %o (English %s)", (preferences, english, text) => {
    expect(
      run([cueSnapshot({ elapsedSeconds: 0, ...interval(1) }, preferences)], english)[0]?.text,
    ).toBe(text);
  });

  it("leaves out a workout name or instruction that breaks scope", () => {
    const snapshot = {
      ...cueSnapshot({ elapsedSeconds: 0, ...interval(1) }),
      summary: { name: "See https://x.example" },
    };
    expect(run([snapshot])[0]?.text).toBe(
      "Comenzamos. Intervalo 1 de 3. 150 watts (60% FTP). Easy spin",
    );
  });

  it.each([
    ["paused", { state: "paused" }],
    ["ending", { state: "ending" }],
  ])("selects nothing while %s", (_, view) => {
    expect(run([cueSnapshot({ elapsedSeconds: 0, ...interval(1), ...view })])[0]).toEqual({
      welcome: null,
      text: "",
    });
  });

  it("drops an instruction once the next step started or 15 s passed", () => {
    const late = run([
      cueSnapshot({ elapsedSeconds: 30, ...interval(1) }),
      cueSnapshot({ elapsedSeconds: 86, ...interval(2) }),
    ]);
    expect(late[1]?.text).toBe("Intervalo 2 de 3. 150 watts (60% FTP).");
    const stepped = run([
      cueSnapshot({ elapsedSeconds: 10, ...interval(1) }),
      cueSnapshot({ elapsedSeconds: 181, ...interval(3) }),
    ]);
    expect(stepped[1]?.text).not.toContain("Hold");
  });

  it("speaks an instruction again after a rewind before it", () => {
    const steps = run([
      cueSnapshot({ elapsedSeconds: 0, ...interval(1) }),
      cueSnapshot({ elapsedSeconds: 71, ...interval(2) }),
      cueSnapshot({ elapsedSeconds: 60, ...interval(2) }),
      cueSnapshot({ elapsedSeconds: 70, ...interval(2) }),
    ]);
    expect(steps.slice(1).map((s) => s.text)).toEqual([
      "Intervalo 2 de 3. 150 watts (60% FTP). Hold it steady",
      "",
      "Hold it steady",
    ]);
  });
});

describe("the welcome cache", () => {
  it("keeps 64 keys and lets the least recently used one go first", () => {
    const cache = createWelcomeCache();
    const welcome = { audioBase64: "SUQz", transcript: "t" };
    for (let i = 0; i < 64; i++) cache.set(`k${i}`, welcome);
    expect(cache.get("k0")).toBe(welcome);
    cache.set("k64", welcome);
    expect(cache.size).toBe(64);
    expect(cache.get("k1")).toBeUndefined();
    expect(cache.get("k0")).toBe(welcome);
  });
});
