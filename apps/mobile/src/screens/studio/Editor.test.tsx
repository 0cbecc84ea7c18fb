import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { memoryLocalStore } from "@corvanta/test-support";
import { gpx } from "../../exchange/testing";
import { readProgram } from "../../program/document";
import { useProgram } from "../../program/useProgram";
import type { Partition } from "../../rider/partition";
import { openLocalStore } from "../../storage/open";
import { DEFAULT_INTERFACE_LOCALE, setInterfaceLocaleProvider } from "../../strings/locale";
import { Editor, type EditorWorkouts, type WorkoutDraft } from "./Editor";

const ID = "01890a5d-ac96-7bbb-8bcc-0000000000aa";

function workoutsPort(options: { builds?: boolean; saves?: boolean } = {}) {
  const saved: WorkoutDraft[] = [];
  const port: EditorWorkouts = {
    existing: [
      {
        name: "x".repeat(120),
        segments: [{ durationSeconds: 600, startFtpPercent: 70, endFtpPercent: 70 }],
      },
    ],
    build: (draft) => (options.builds === false ? null : { hash: "ab".repeat(32), workout: draft }),
    save: async (workout) => {
      saved.push(workout as WorkoutDraft);
      return options.saves !== false;
    },
    newId: () => ID,
  };
  return { port, saved };
}

function Sheet({
  partition,
  route,
  workouts,
  picks,
}: {
  partition: Partition;
  route: boolean;
  workouts: EditorWorkouts;
  picks: string[];
}) {
  const { save } = useProgram(partition);
  const File = {
    pickFileAsync: async () => {
      const text = picks.shift();
      return text === undefined
        ? { canceled: true as const }
        : {
            canceled: false as const,
            result: {
              name: "r.gpx",
              size: text.length,
              bytes: () => new Uint8Array(),
              text: () => text,
            },
          };
    },
  };
  return <Editor saveProgram={save} route={route} workouts={workouts} files={{ File }} />;
}

async function setup(route: boolean, options: Parameters<typeof workoutsPort>[0] = {}) {
  const env = memoryLocalStore();
  const store = await openLocalStore(env.deps);
  if (!store.ok) throw new Error("store");
  const workouts = workoutsPort(options);
  const picks: string[] = [];
  render(
    <Sheet partition={store.partition} route={route} workouts={workouts.port} picks={picks} />,
  );
  await act(async () => {});
  return { ...workouts, picks, memory: env.store, partition: store.partition };
}

const press = (name: string) =>
  act(async () => fireEvent.click(screen.getByRole("button", { name })));
const pressChip = (label: string) =>
  act(async () => {
    const chip = screen.getAllByRole("button").find((b) => b.getAttribute("aria-label") === label);
    if (chip === undefined) throw new Error(`no chip ${label}`);
    fireEvent.click(chip);
  });
const chips = () =>
  screen
    .getAllByRole("button")
    .map((b) => b.getAttribute("aria-label") ?? "")
    .filter((l) => l.startsWith("#"));
const summary = () => screen.getByTestId("editor-summary").textContent;
const message = () => screen.getByTestId("editor-message").textContent;

describe("Editor", () => {
  beforeEach(() => setInterfaceLocaleProvider(() => "en"));
  afterEach(() => {
    cleanup();
    setInterfaceLocaleProvider(() => DEFAULT_INTERFACE_LOCALE);
  });

  it("starts with the four templates and edits blocks with each action", async () => {
    await setup(false);
    expect(summary()).toBe("15:00 · 4 blocks");
    await pressChip("#2  3:00");
    await press("Repeat");
    expect(chips()).toEqual(["#1  5:00", "#2  3:00", "#3  3:00", "#4  2:00", "#5  5:00"]);
    await press("Repeat pair");
    expect(chips()).toEqual([
      "#1  5:00",
      "#2  3:00",
      "#3  3:00",
      "#4  3:00",
      "#5  3:00",
      "#6  2:00",
      "#7  5:00",
    ]);
    await pressChip("#6  2:00");
    await press("Move earlier");
    expect(chips().slice(3, 6)).toEqual(["#4  3:00", "#5  2:00", "#6  3:00"]);
    await press("Remove");
    expect(chips()).toHaveLength(6);
    await press("+ Recover");
    await press("+ Cool down");
    expect(chips().slice(3, 7)).toEqual(["#4  3:00", "#5  2:00", "#6  5:00", "#7  3:00"]);
    fireEvent.change(screen.getByLabelText("Duration (s)"), { target: { value: "9a0" } });
    expect(chips()[5]).toBe("#6  1:30");
    expect(screen.queryByRole("button", { name: "Repeat pair" })).not.toBeNull();
    await pressChip("#1  5:00");
    expect(screen.queryByRole("button", { name: "Repeat pair" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Move earlier" })).toBeNull();
  });

  it.each<[{ builds?: boolean; saves?: boolean }, string]>([
    [{}, "Saved in My workouts."],
    [{ saves: false }, "Save failed."],
    [{ builds: false }, "Check the values and file format."],
  ])("saves a new version with %j and says %s", async (options, text) => {
    const s = await setup(false, options);
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "  Tempo  " } });
    await press("Save new version");
    expect(message()).toBe(text);
    if (options.builds !== false) {
      expect(s.saved[0]).toMatchObject({
        id: ID,
        name: "Tempo",
        description: "Designed in Corvanta",
        timedInstructions: [],
      });
      expect(s.saved[0]!.segments).toHaveLength(4);
    }
  });

  it("disables saving for a blank name or blocks outside the limits, and duplicates a generated workout", async () => {
    await setup(false);
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "  " } });
    expect(
      screen.getByRole("button", { name: "Save new version" }).getAttribute("aria-disabled"),
    ).toBe("true");
    await act(async () => fireEvent.click(screen.getByText("x".repeat(120))));
    expect((screen.getByLabelText("Name") as HTMLInputElement).value).toBe(
      `${"x".repeat(113)} (2)`,
    );
    expect(summary()).toBe("10:00 · 1 blocks");
    fireEvent.change(screen.getByLabelText("Start % FTP"), { target: { value: "301" } });
    expect(
      screen.getByRole("button", { name: "Save new version" }).getAttribute("aria-disabled"),
    ).toBe("true");
  });

  it("turns a GPX section into graded blocks and saves the grades with the workout", async () => {
    const s = await setup(true);
    expect(summary()).toBe("0:00 · 0 blocks");
    s.picks.push(
      gpx([
        [
          [45, 7, 100],
          [45.009, 7, 150],
        ],
      ]),
    ); // about 1 km climbing 50 m
    await press("Choose GPX with elevation");
    expect(screen.getByTestId("editor-track").textContent).toBe("1.0 km · 100–150 m");
    fireEvent.change(screen.getByLabelText("min"), { target: { value: "10" } });
    await press("Adapt section");
    expect(summary()).toBe("10:00 · 10 blocks");
    await press("Save new version");
    expect(message()).toBe("Saved in My workouts.");
    expect(s.saved[0]!.description).toBe("GPX · 0.0–1.0 km");
    const courses = (await readProgram(s.partition)).courses;
    expect(courses).toEqual([{ version: ID, hash: "ab".repeat(32), grades: Array(10).fill(5) }]);
  });

  it("drops the grades after any later change and reports a grade save failure", async () => {
    const s = await setup(true);
    s.picks.push(
      gpx([
        [
          [45, 7, 100],
          [45.009, 7, 150],
        ],
      ]),
    );
    await press("Choose GPX with elevation");
    await press("Adapt section");
    await press("Remove");
    await press("Save new version");
    expect((await readProgram(s.partition)).courses).toEqual([]);

    await press("Adapt section");
    s.memory.failNext("move");
    await press("Save new version");
    expect(message()).toBe("Intervals saved without grade.");
  });

  it("reports an unreadable GPX", async () => {
    const s = await setup(true);
    s.picks.push("<!DOCTYPE gpx><gpx/>");
    await press("Choose GPX with elevation");
    expect(message()).toBe("Check the values and file format.");
  });
});
