import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { memoryLocalStore } from "@corvanta/test-support";
import { reviewKey } from "../../finalizer/review";
import { changeProgram } from "../../program/document";
import { PROGRAM_DOCUMENT, type CalendarEntry } from "../../program/schema";
import { rideAt, versionNumber } from "../../program/testing";
import type { Partition } from "../../rider/partition";
import { openLocalStore } from "../../storage/open";
import { DEFAULT_INTERFACE_LOCALE, setInterfaceLocaleProvider } from "../../strings/locale";
import type { EditorWorkouts } from "./Editor";
import { createVoiceCoachDocumentStore } from "../../coach/document";
import { studioCoachPorts } from "./coachPorts";
import type { StudioPorts } from "./ports";
import { Studio } from "./Studio";
import { studioPreview, studioSource } from "./testing";

const NOW = new Date("2025-03-26T09:00:00Z");
const TODAY = "2025-03-26";
const steady = studioPreview(1, "Steady Ride", 45);
const source = studioSource([steady], new Map());
const ports = {} as StudioPorts;
const coach = studioCoachPorts({
  Alert: { alert: () => undefined },
  session: () => null,
  account: () => null,
  subscribe: () => () => undefined,
  voiceCoach: createVoiceCoachDocumentStore(),
});
const workouts: EditorWorkouts = {
  existing: [],
  build: () => null,
  save: async () => false,
  newId: () => "",
};

async function setup(calendar: CalendarEntry[] = [], rides = [rideAt("2025-03-20T10:00:00Z")]) {
  const store = await openLocalStore(memoryLocalStore().deps);
  if (!store.ok) throw new Error("store");
  await changeProgram(store.partition, (p) => ({ ...p, calendar }));
  const opened: string[] = [];
  const show = (partition: Partition) =>
    render(
      <Studio
        heading="Today"
        partition={partition}
        source={source}
        rides={rides}
        options={{ suggestions: [], recent: [] }}
        now={NOW}
        open={(p) => opened.push(p)}
        ports={ports}
        coach={coach}
        workouts={workouts}
      />,
    );
  return { partition: store.partition, opened, rides, show };
}

const press = (name: string) =>
  act(async () => fireEvent.click(screen.getByRole("button", { name })));

describe("Studio", () => {
  beforeEach(() => setInterfaceLocaleProvider(() => "en"));
  afterEach(() => {
    cleanup();
    setInterfaceLocaleProvider(() => DEFAULT_INTERFACE_LOCALE);
  });

  it.each([
    [{ day: TODAY, version: "", source: "rest" as const }, "Scheduled rest", false],
    [{ day: TODAY, version: steady.versionId, source: "plan" as const }, "Steady Ride", true],
    [
      { day: TODAY, version: versionNumber(9), source: "manual" as const },
      "Retired version",
      false,
    ],
  ])("shows today's booking %j", async (entry, text, prepare) => {
    const s = await setup([entry]);
    s.show(s.partition);
    await act(async () => {});
    expect(screen.getByTestId("studio-today").textContent).toBe(text);
    expect(screen.queryByRole("button", { name: "Prepare" }) !== null).toBe(prepare);
    if (prepare) {
      await press("Prepare");
      expect(s.opened).toEqual([`/preflight/${steady.versionId}`]);
    }
  });

  it("hides a booking of today that is done", async () => {
    const ride = rideAt("2025-03-26T07:00:00Z", 45, { workoutVersionId: steady.versionId });
    const s = await setup([{ day: TODAY, version: steady.versionId, source: "plan" }], [ride]);
    s.show(s.partition);
    await act(async () => {});
    expect(screen.queryByTestId("studio-today")).toBeNull();
  });

  it("opens the menu's groups and a sheet with its title, and closes it", async () => {
    const s = await setup();
    s.show(s.partition);
    await act(async () => {});
    await press("More");
    for (const group of ["Train", "Customize", "Home shortcuts"])
      expect(screen.getByText(group)).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByText("Challenges")));
    expect(screen.getByText("30-day challenge")).toBeTruthy();
    await press("Menu");
    expect(screen.getByText("Home shortcuts")).toBeTruthy();
    await press("Close");
    expect(screen.getByText("Today")).toBeTruthy();
  });

  it("reads every review before the plan and says when one is unavailable", async () => {
    const s = await setup([], [rideAt("2025-03-20T10:00:00Z"), rideAt("2025-03-21T10:00:00Z")]);
    await s.partition.documents.write(reviewKey(s.rides[1]!.rideId), { broken: true });
    s.show(s.partition);
    await act(async () => {});
    await press("Plan");
    await act(async () => {});
    expect(screen.getByText("Preview adjustments")).toBeTruthy();
    expect(screen.getByText("Some reports are unavailable.")).toBeTruthy();
  });

  it("says the plan is unavailable when the program cannot be read", async () => {
    const s = await setup();
    await s.partition.documents.write(PROGRAM_DOCUMENT, { goal: "start" });
    s.show(s.partition);
    await act(async () => {});
    await press("Calendar");
    expect(screen.getByTestId("studio-state").textContent).toBe("Plan unavailable");
  });
});
