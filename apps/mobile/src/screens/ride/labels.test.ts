// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { CockpitControl } from "../../cockpit/index";
import { en } from "../../strings/en";
import { labelFor } from "./labels";

const c = en.cockpit;
const control = (
  id: CockpitControl["id"],
  intent: CockpitControl["intent"] = { kind: "start" },
) => ({ id, intent });

describe("dock labels", () => {
  it.each<[string, ReturnType<typeof control>, number | null, number | null, string]>([
    ["resume", control("resume"), null, null, c.controls.resume],
    ["resume counting down", control("resume"), null, 3, c.resumeCountdown(3)],
    [
      "confirm resume with a target",
      control("confirm-resume"),
      212,
      null,
      c.controls["confirm-resume"]("212 W"),
    ],
    [
      "confirm resume without a target",
      control("confirm-resume"),
      null,
      null,
      c.controls["confirm-resume"]("—"),
    ],
    ["ERG on counting down", control("erg-on"), null, 2, c.ergOnCountdown(2)],
    ["confirm ERG on", control("confirm-erg-on"), 180, null, c.controls["confirm-erg-on"]("180 W")],
    [
      "confirm seek",
      control("confirm-seek", { kind: "seekTo", tick: 3725 }),
      null,
      null,
      c.controls["confirm-seek"]("1:02:05"),
    ],
    ["intensity down", control("intensity-down"), null, 3, c.controls["intensity-down"]],
    ["save ended early", control("save-ended-early"), null, null, c.controls["save-ended-early"]],
  ])("%s", (_, shown, target, countdown, label) => {
    expect(labelFor(shown, en, target, countdown)).toBe(label);
  });
});
