// @vitest-environment node
import { describe, expect, it } from "vitest";
import { compactMinuteChips, nextSuggestion, shownSuggestion } from "./today";

const list = [{ versionId: "a" }, { versionId: "b" }, { versionId: "c" }];

describe("today's suggestion", () => {
  it.each([
    ["no choice", null, "r1", "a"],
    ["a choice after the same newest ride", { versionId: "c", newestRideId: "r1" }, "r1", "c"],
    ["a choice made before a new ride", { versionId: "c", newestRideId: "r1" }, "r2", "a"],
    [
      "a choice made with no rides, then still none",
      { versionId: "b", newestRideId: null },
      null,
      "b",
    ],
    ["a choice no longer in the list", { versionId: "z", newestRideId: "r1" }, "r1", "a"],
  ])("shows the right one with %s", (_, choice, newest, shown) => {
    expect(shownSuggestion(list, choice, newest)?.versionId).toBe(shown);
  });

  it("cycles through the list on other", () => {
    const order = [list[0]!];
    for (let i = 0; i < 3; i += 1) order.push(nextSuggestion(list, order.at(-1)!)!);
    expect(order.map((s) => s.versionId)).toEqual(["a", "b", "c", "a"]);
    expect([nextSuggestion([], null), shownSuggestion([], null, null)]).toEqual([null, null]);
  });

  it.each([
    [240, 1, true],
    [248, 1, false],
    [300, 1.3, true],
  ])("minute chips at %i wide and scale %d are compact: %s", (width, scale, compact) => {
    expect(compactMinuteChips(width, scale)).toBe(compact);
  });
});
