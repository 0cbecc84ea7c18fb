// @vitest-environment node
import { describe, expect, it } from "vitest";
import { initialChecks, type PreflightChecks } from "../../preflight/index";
import { areBleActionsDisabled, candidateLabels, groupStartSeconds } from "./candidates";

describe("candidate labels", () => {
  it.each([
    ["distinct labels", ["A", "B"], ["A", "B"]],
    ["two equal straps", ["HRM", "HRM"], ["HRM", "HRM (2)"]],
    ["three equal", ["X", "X", "X"], ["X", "X (2)", "X (3)"]],
    ["another candidate's own label is skipped", ["X", "X", "X (2)"], ["X", "X (3)", "X (2)"]],
    ["an own label later in the list is skipped", ["X (2)", "X", "X"], ["X (2)", "X", "X (3)"]],
    ["empty list", [], []],
  ])("%s", (_, labels, expected) => {
    const given = candidateLabels(labels);
    expect(given).toEqual(expected);
    expect(new Set(given).size).toBe(given.length);
  });
});

describe("Bluetooth actions", () => {
  const ready = (): PreflightChecks => {
    const checks = initialChecks();
    return {
      ...checks,
      adapter: { ...checks.adapter, status: "ok" },
      "ble-permission": { ...checks["ble-permission"], status: "ok" },
      trainer: { ...checks.trainer, status: "blocked", reason: "trainer-missing" },
    };
  };

  it.each<[string, (c: PreflightChecks) => PreflightChecks, boolean]>([
    ["adapter and permission ok", (c) => c, false],
    ["adapter off", (c) => ({ ...c, adapter: { ...c.adapter, status: "blocked" } }), true],
    [
      "permission pending",
      (c) => ({ ...c, "ble-permission": { ...c["ble-permission"], status: "pending" } }),
      true,
    ],
    [
      "trainer connecting",
      (c) => ({ ...c, trainer: { ...c.trainer, reason: "trainer-connecting" } }),
      true,
    ],
  ])("%s", (_, change, disabled) => {
    expect(areBleActionsDisabled(change(ready()))).toBe(disabled);
  });
});

describe("group start countdown", () => {
  const now = 1_800_000_000_000;
  it.each([
    ["25 h ahead", String(now + 25 * 3_600_000), null],
    ["24 h ahead", String(now + 86_400_000), 86_400],
    ["1.2 s ahead", String(now + 1_200), 2],
    ["30 s behind", String(now - 30_000), 0],
    ["60 s behind", String(now - 60_000), 0],
    ["61 s behind", String(now - 61_000), null],
    ["absent", undefined, null],
    ["not an integer", "12.5", null],
    ["beyond safe integers", "9".repeat(20), null],
    ["text", "soon", null],
  ])("%s", (_, groupStart, seconds) => {
    expect(groupStartSeconds(groupStart, now)).toBe(seconds);
  });
});
