import { describe, expect, it } from "vitest";
import { coachRig } from "./controllerRig";
import type { CueSnapshot } from "./cues";
import { cueSnapshot } from "./testing";

const WELCOME =
  '{"durationSeconds":242,"intervals":3,"targetWatts":180,"targetFtpPercent":72,"style":"professional"}';
const DEVICE = "speak es-MX Comenzamos. Sweet spot Intervalo 2 de 3. 180 watts (72% FTP).";
const AUDIO = { ok: true, audioBase64: "SUQz", transcript: "Bienvenido a tu rodada." } as const;

function start(
  elapsedSeconds = 2,
  preferences: Partial<CueSnapshot["preferences"]> = {},
): CueSnapshot {
  const snapshot = cueSnapshot({ elapsedSeconds }, preferences);
  const cues = snapshot.content.timedInstructions!.slice(1);
  return { ...snapshot, content: { ...snapshot.content, timedInstructions: cues } };
}

describe("the ride's welcome", () => {
  it("plays the AI welcome with its transcript, and the cached one on the next ride", async () => {
    const rig = coachRig({ welcome: true });
    await rig.startRide(true, start());
    expect(rig.speaks.map((s) => s.cue)).toEqual([WELCOME]);
    rig.speaks[0]!.answer.resolve(AUDIO);
    await rig.time.settle();
    expect(rig.log.at(-1)).toBe("play SUQz");
    expect(rig.state().lastCoachText).toBe("Bienvenido a tu rodada.");
    rig.controller.setRideActive(false);
    rig.controller.setRideActive(true);
    await rig.time.settle();
    expect(rig.speaks.length).toBe(1);
    expect(rig.log.filter((l) => l === "play SUQz").length).toBe(2);
  });

  it.each([
    ["the welcome is off", { welcome: false }, start(), true],
    ["more than 5 s passed", { welcome: true }, start(6), true],
    ["comments are off", { welcome: true }, start(2, { comments: false }), false],
    [
      "an instruction is due at the start",
      { welcome: true },
      cueSnapshot({ elapsedSeconds: 2 }),
      true,
    ],
  ] as const)("speaks on the device when %s", async (_, options, snapshot, intro) => {
    const rig = coachRig(options);
    await rig.startRide(true, snapshot);
    expect(rig.speaks).toEqual([]);
    const spoken = rig.log.filter((l) => l.startsWith("speak"));
    expect(spoken.length).toBe(1);
    expect(spoken[0]!.startsWith("speak es-MX Comenzamos.")).toBe(intro);
  });

  it.each([
    ["a failure", { ok: false, failure: { kind: "no_answer" } }, "enabled"],
    ["no access", { ok: false, failure: { kind: "not_enabled" } }, "disabled"],
  ] as const)("falls back to the device voice on %s", async (_, answer, access) => {
    const rig = coachRig({ welcome: true });
    await rig.startRide(true, start());
    rig.speaks[0]!.answer.resolve(answer);
    await rig.time.settle();
    expect(rig.log.at(-1)).toBe(DEVICE);
    expect(rig.state().access).toBe(access);
  });

  it("speaks on the device after 6 s without an answer and ignores the late one", async () => {
    const rig = coachRig({ welcome: true });
    await rig.startRide(true, start());
    await rig.time.advance(6_000);
    expect(rig.speaks[0]?.signal.aborted).toBe(true);
    expect(rig.log.at(-1)).toBe(DEVICE);
    rig.speaks[0]!.answer.resolve(AUDIO);
    await rig.time.settle();
    expect(rig.log).not.toContain("play SUQz");
  });

  it("speaks on the device when the MP3 cannot play", async () => {
    const rig = coachRig({ welcome: true });
    rig.failPlayback();
    await rig.startRide(true, start());
    rig.speaks[0]!.answer.resolve(AUDIO);
    await rig.time.settle();
    expect(rig.log.slice(-2)).toEqual(["play SUQz", DEVICE]);
  });

  it("waits up to 2 s for the access answer, then goes on with the device voice", async () => {
    const rig = coachRig({ welcome: true });
    rig.rideAt(start());
    rig.controller.setRideActive(true);
    await rig.time.advance(1_999);
    expect(rig.log.filter((l) => l.startsWith("speak"))).toEqual([]);
    await rig.time.advance(1);
    expect(rig.log.filter((l) => l.startsWith("speak"))).toEqual([DEVICE]);
    rig.accessAnswers[0]!.resolve(true);
    await rig.time.settle();
    expect(rig.speaks).toEqual([]);
  });

  it("drops a welcome answer once a conversation began", async () => {
    const rig = coachRig({ welcome: true });
    await rig.startRide(true, start());
    rig.controller.tap();
    rig.speaks[0]!.answer.resolve(AUDIO);
    await rig.time.settle();
    expect(rig.log).not.toContain("play SUQz");
    expect(rig.log.filter((l) => l.startsWith("speak"))).toEqual([]);
  });
});
