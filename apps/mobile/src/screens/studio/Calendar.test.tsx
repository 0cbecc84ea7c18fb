import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { memoryLocalStore } from "@corvanta/test-support";
import type { ProgramRide } from "../../program/calendar";
import { changeProgram, readProgram } from "../../program/document";
import type { TrainingProgram } from "../../program/schema";
import { rideAt } from "../../program/testing";
import { useProgram } from "../../program/useProgram";
import type { Partition } from "../../rider/partition";
import { openLocalStore } from "../../storage/open";
import { DEFAULT_INTERFACE_LOCALE, setInterfaceLocaleProvider } from "../../strings/locale";
import { Calendar } from "./Calendar";
import { studioPreview, studioSource } from "./testing";

const TODAY = "2025-03-26"; // a Wednesday
const steady = studioPreview(1, "Steady Ride", 45);
const tempo = studioPreview(2, "Tempo Blocks", 60);
const source = studioSource([steady, tempo], new Map());

function Sheet({
  partition,
  rides,
  opened,
}: {
  partition: Partition;
  rides: ProgramRide[];
  opened: string[];
}) {
  const { program, save } = useProgram(partition);
  if (program === null) return null;
  const local = { suggestions: [{ item: tempo, reason: "fits" as const }], recent: [] };
  return (
    <Calendar
      program={program}
      save={save}
      source={source}
      local={local}
      rides={rides}
      today={TODAY}
      open={(p) => opened.push(p)}
    />
  );
}

async function setup(fields: Partial<TrainingProgram> = {}, rides: ProgramRide[] = []) {
  const store = await openLocalStore(memoryLocalStore().deps);
  if (!store.ok) throw new Error("store");
  await changeProgram(store.partition, (p) => ({
    ...p,
    availability: [60, 60, 60, 60, 60, 60, 0],
    ...fields,
  }));
  const opened: string[] = [];
  render(<Sheet partition={store.partition} rides={rides} opened={opened} />);
  await act(async () => {});
  return { partition: store.partition, opened, stored: () => readProgram(store.partition) };
}

const press = (name: string) =>
  act(async () => fireEvent.click(screen.getByRole("button", { name })));
const type = (label: string, value: string) =>
  fireEvent.change(screen.getByLabelText(label), { target: { value } });

describe("Calendar", () => {
  beforeEach(() => setInterfaceLocaleProvider(() => "en"));
  afterEach(() => {
    cleanup();
    setInterfaceLocaleProvider(() => DEFAULT_INTERFACE_LOCALE);
  });

  it("books a searched workout through the review card", async () => {
    const s = await setup();
    expect(screen.getByText("Tempo Blocks")).toBeTruthy();
    type("Search", "STEADY");
    expect(screen.queryByText("Tempo Blocks")).toBeNull();
    await act(async () => fireEvent.click(screen.getByText("Steady Ride")));
    expect(screen.getByText(`${TODAY} · Steady Ride`)).toBeTruthy();
    await press("Confirm");
    expect((await s.stored()).calendar).toEqual([
      { day: TODAY, version: steady.versionId, source: "manual" },
    ]);
    expect(screen.getByTestId("calendar-booking").textContent).toBe("Scheduled · Steady Ride");
  });

  it("moves a booking onto a booked day, saying what it replaces, and selects it", async () => {
    const s = await setup({
      calendar: [
        { day: TODAY, version: steady.versionId, source: "plan" },
        { day: "2025-03-29", version: tempo.versionId, source: "plan" },
      ],
    });
    const move = () => screen.getByRole("button", { name: "Move" }).getAttribute("aria-disabled");
    for (const bad of ["2025-03-25", TODAY, "2025-02-30", "2025-3-29"]) {
      type("Move to", bad);
      expect(move()).toBe("true");
    }
    type("Move to", "2025-03-29");
    await press("Move");
    expect(screen.getByText("Would replace Tempo Blocks")).toBeTruthy();
    await press("Confirm");
    expect((await s.stored()).calendar).toEqual([
      { day: "2025-03-29", version: steady.versionId, source: "manual" },
    ]);
    expect(screen.getByRole("button", { name: "2025-03-29" }).getAttribute("aria-pressed")).toBe(
      "true",
    );
  });

  it("schedules a rest on a plan rest day, noting it", async () => {
    const s = await setup();
    await press("2025-03-30");
    await press("Schedule rest");
    expect(screen.getByText("Plan rest day")).toBeTruthy();
    await press("Confirm");
    expect((await s.stored()).calendar).toEqual([
      { day: "2025-03-30", version: "", source: "rest" },
    ]);
    expect(screen.getByTestId("calendar-booking").textContent).toBe("Scheduled · Rest");
  });

  it("refuses to move onto a day whose booking is done", async () => {
    const ride = rideAt("2025-03-25T17:00:00Z", 45, { workoutVersionId: tempo.versionId });
    await setup(
      {
        calendar: [
          { day: "2025-03-25", version: tempo.versionId, source: "plan" },
          { day: "2025-03-28", version: steady.versionId, source: "plan" },
        ],
      },
      [ride],
    );
    await press("2025-03-25");
    expect(screen.getByTestId("calendar-booking").textContent).toBe("✓ Tempo Blocks");
    expect(screen.queryByRole("button", { name: "Move" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Schedule rest" })).toBeNull();
    await press("2025-03-28");
    expect(screen.getByTestId("calendar-booking").textContent).toBe("Scheduled · Steady Ride");
  });

  it("logs an outdoor ride, calls a near one a possible duplicate and refuses bad minutes", async () => {
    const s = await setup();
    await press("Log outdoor ride");
    expect((await s.stored()).outside).toEqual([{ day: TODAY, minutes: 60, source: "Manual" }]);
    type("Minutes", "61");
    await press("Log outdoor ride");
    expect(screen.getByTestId("calendar-message").textContent).toBe("Possible duplicate");
    for (const bad of ["0", "abc", "1441", "4.5"]) {
      type("Minutes", bad);
      await press("Log outdoor ride");
      expect(screen.getByTestId("calendar-message").textContent).toBe("Invalid minutes");
    }
    expect((await s.stored()).outside).toHaveLength(1);
    await press("Remove ride");
    expect((await s.stored()).outside).toEqual([]);
  });

  it("reports a duplicate logged before the first ride's save has landed", async () => {
    const s = await setup();
    const log = () => fireEvent.click(screen.getByRole("button", { name: "Log outdoor ride" }));
    log();
    type("Minutes", "61");
    log();
    await act(async () => {});
    expect((await s.stored()).outside).toEqual([{ day: TODAY, minutes: 60, source: "Manual" }]);
    expect(screen.getByTestId("calendar-message").textContent).toBe("Possible duplicate");
  });

  it("shows a missed booking and opens a ride of the day", async () => {
    const ride = rideAt("2025-03-24T17:00:00Z", 50);
    const s = await setup(
      {
        calendar: [
          { day: "2025-03-24", version: "01890a5d-ac96-7bbb-8bcc-000000000077", source: "plan" },
        ],
      },
      [ride],
    );
    await press("2025-03-24");
    expect(screen.getByTestId("calendar-booking").textContent).toBe("Missed · Retired version");
    expect(screen.queryByRole("button", { name: "Prepare" })).toBeNull();
    await act(async () => fireEvent.click(screen.getByText("✓ 50 min · 250 W FTP")));
    expect(s.opened).toEqual([`/history/${ride.rideId}?from=history`]);
  });
});
