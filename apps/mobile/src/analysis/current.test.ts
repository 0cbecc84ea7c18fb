// @vitest-environment node
import { describe, expect, it } from "vitest";
import { confirmWithAlert } from "./current";

type Button = { text?: string; style?: string; onPress?: () => void };

describe("confirmWithAlert", () => {
  it.each([
    ["the accept button", "Send once", true],
    ["the cancel button", "Cancel", false],
  ])("answers %s pressed", async (_, pressed, answer) => {
    const shown: { title: string; message?: string; buttons: readonly Button[] }[] = [];
    const confirm = confirmWithAlert({
      alert: (title, message, buttons = []) => void shown.push({ title, message, buttons }),
    });
    const answered = confirm({
      title: "Share?",
      message: "Once.",
      cancel: "Cancel",
      accept: "Send once",
    });
    expect(shown).toHaveLength(1);
    expect(shown[0]!.buttons.map((b) => [b.text, b.style ?? "default"])).toEqual([
      ["Cancel", "cancel"],
      ["Send once", "default"],
    ]);
    shown[0]!.buttons.find((b) => b.text === pressed)!.onPress!();
    expect(await answered).toBe(answer);
  });
});
