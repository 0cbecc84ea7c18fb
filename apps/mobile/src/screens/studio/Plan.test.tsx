import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { memoryLocalStore } from "@corvanta/test-support";
import { changeProgram, readProgram } from "../../program/document";
import { plus } from "../../program/dates";
import type { TrainingProgram } from "../../program/schema";
import { useProgram } from "../../program/useProgram";
import type { Partition } from "../../rider/partition";
import { openLocalStore } from "../../storage/open";
import { DEFAULT_INTERFACE_LOCALE, setInterfaceLocaleProvider } from "../../strings/locale";
import { eventAccepted, Plan } from "./Plan";
import { studioPreview, studioSource } from "./testing";

const TODAY = "2025-03-24"; // a Monday
const steady = studioPreview(1, "Steady Ride", 45, 0.6);
const source = studioSource([steady], new Map());

function Sheet({ partition }: { partition: Partition }) {
  const { program, save } = useProgram(partition);
  if (program === null) return null;
  const local = { suggestions: [{ item: steady, reason: "fits" as const }], recent: [] };
  return (
    <Plan
      program={program}
      save={save}
      source={source}
      local={local}
      rides={[]}
      reviews={new Map()}
      today={TODAY}
    />
  );
}

async function setup(fields: Partial<TrainingProgram> = {}) {
  const store = await openLocalStore(memoryLocalStore().deps);
  if (!store.ok) throw new Error("store");
  await changeProgram(store.partition, (p) => ({ ...p, ...fields }));
  render(<Sheet partition={store.partition} />);
  await act(async () => {});
  return { stored: () => readProgram(store.partition) };
}

const press = (name: string) =>
  act(async () => fireEvent.click(screen.getByRole("button", { name })));
const disabled = (name: string) =>
  screen.getByRole("button", { name }).getAttribute("aria-disabled") === "true";

describe("Plan", () => {
  beforeEach(() => setInterfaceLocaleProvider(() => "en"));
  afterEach(() => {
    cleanup();
    setInterfaceLocaleProvider(() => DEFAULT_INTERFACE_LOCALE);
  });

  it.each([
    ["start", "", true],
    ["race", "", false],
    ["race", plus(TODAY, 1), true],
    ["start", TODAY, false],
    ["start", plus(TODAY, 365), true],
    ["start", plus(TODAY, 366), false],
    ["start", "2025-02-30", false],
    ["start", "soon", false],
  ] as const)("goal %s with event %j may be planned: %s", (goal, event, expected) => {
    expect(eventAccepted(goal, event, TODAY)).toBe(expected);
  });

  it("previews with the edited availability and accepts goal, event, availability and calendar", async () => {
    const s = await setup();
    await act(async () => fireEvent.click(screen.getByText("M · Rest")));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "60" })));
    await press("Endurance");
    await press("Preview adjustments");
    // Six weeks of five days; in the lighter fourth week 80 % of Tuesday's and Thursday's 45 minutes is too short.
    expect(screen.getByTestId("plan-summary").textContent).toBe(
      "28 sessions · 0 missed over the last week",
    );
    expect(screen.getByText(/Use the editor\. 2025-04-15, 2025-04-17$/)).toBeTruthy();
    expect(screen.getByText(`${TODAY} Steady Ride`)).toBeTruthy();
    await press("Accept plan");
    expect(screen.getByTestId("plan-message").textContent).toBe("Plan saved");
    const stored = await s.stored();
    expect(stored).toMatchObject({
      goal: "endurance",
      event: "",
      availability: [60, 45, 60, 45, 0, 90, 0],
    });
    expect(stored.calendar).toHaveLength(28);
    expect(stored.calendar[0]).toEqual({ day: TODAY, version: steady.versionId, source: "plan" });
  });

  it("drops the preview on rejection or any edit, and disables it for a race without a date", async () => {
    const s = await setup();
    await press("Preview adjustments");
    await press("Reject");
    expect(screen.queryByTestId("plan-summary")).toBeNull();
    await press("Preview adjustments");
    await press("Race");
    expect(screen.queryByTestId("plan-summary")).toBeNull();
    expect(screen.getByTestId("plan-date").textContent).toBe(
      "Choose a date within the next 365 days.",
    );
    expect(disabled("Preview adjustments")).toBe(true);
    fireEvent.change(screen.getByLabelText("Race date"), { target: { value: plus(TODAY, 10) } });
    expect(disabled("Preview adjustments")).toBe(false);
    expect((await s.stored()).calendar).toEqual([]);
  });

  it("keeps Accept disabled when nothing could be drafted", async () => {
    await setup({ availability: [20, 20, 20, 20, 20, 20, 20] });
    await press("Preview adjustments");
    expect(screen.getByTestId("plan-summary").textContent).toBe(
      "0 sessions · 0 missed over the last week",
    );
    expect(
      screen.getByText(/^No compatible local workout\. Use the editor\. 2025-03-24, /),
    ).toBeTruthy();
    expect(disabled("Accept plan")).toBe(true);
  });
});
