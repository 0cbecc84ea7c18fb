import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { initial, type TrainingProgram } from "../../program/schema";
import { rideAt } from "../../program/testing";
import { DEFAULT_INTERFACE_LOCALE, setInterfaceLocaleProvider } from "../../strings/locale";
import { challengeLevel, Challenges } from "./Challenges";

const TODAY = "2025-03-30";
const rides = ["2025-03-02", "2025-03-03", "2025-03-03", "2025-03-10"].map((day) =>
  rideAt(`${day}T10:00:00Z`),
);

function show(fields: Partial<TrainingProgram>) {
  const saves: TrainingProgram[] = [];
  const program = { ...initial, ...fields };
  render(
    <Challenges
      program={program}
      save={async (change) => (saves.push(change(program)), true)}
      rides={rides}
      today={TODAY}
    />,
  );
  return saves;
}

describe("Challenges", () => {
  beforeEach(() => setInterfaceLocaleProvider(() => "en"));
  afterEach(() => {
    cleanup();
    setInterfaceLocaleProvider(() => DEFAULT_INTERFACE_LOCALE);
  });

  it.each([
    [0, 0],
    [2, 0],
    [3, 1],
    [7, 1],
    [8, 2],
    [14, 2],
    [15, 3],
  ])("%i active days reach level %i", (days, level) => {
    expect(challengeLevel(days)).toBe(level);
  });

  it("joins a challenge today", async () => {
    const saves = show({});
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "8 days" })));
    expect(saves[0]).toMatchObject({ challenge: 8, joined: TODAY });
  });

  it.each([
    [
      "counts distinct active days of the 30-day window",
      { challenge: 4, joined: "2025-02-28" },
      "3 / 4 · level 1",
      "Challenge finished",
    ],
    [
      "completes a reached challenge",
      {
        challenge: 4,
        joined: "2025-03-01",
        outside: [{ day: "2025-03-20", minutes: 30, source: "Manual" }],
      },
      "4 / 4 · level 1",
      "★ Challenge complete",
    ],
    [
      "keeps counting a running one",
      { challenge: 8, joined: "2025-03-10" },
      "1 / 8 · level 0",
      "Each active day counts once.",
    ],
  ])("%s", (_name, fields, days, state) => {
    show(fields);
    expect(screen.getByTestId("challenge-days").textContent).toBe(days);
    expect(screen.getByTestId("challenge-state").textContent).toBe(state);
  });

  it("leaves a challenge", async () => {
    const saves = show({ challenge: 12, joined: TODAY });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Leave challenge" })));
    expect(saves[0]).toMatchObject({ challenge: 0, joined: "" });
  });
});
