import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { memoryLocalStore } from "@corvanta/test-support";
import type { Partition } from "../rider/partition";
import { WRITE_RESERVE_BYTES } from "../storage/envelope";
import { documentPath } from "../storage/layout";
import { openLocalStore } from "../storage/open";
import { ScreenFocusProvider } from "../ui/hooks";
import { changeProgram, readProgram } from "./document";
import { initial, PROGRAM_DOCUMENT, trainingProgramParser, type TrainingProgram } from "./schema";
import { useProgram } from "./useProgram";

async function setup() {
  const env = memoryLocalStore();
  const opened = await openLocalStore(env.deps);
  if (!opened.ok) throw new Error(JSON.stringify(opened.failure));
  const partition = opened.partition;
  const path = documentPath(partition.partitionId, PROGRAM_DOCUMENT);
  const bytes = async () =>
    (await env.store.handle({ op: "exists", path }))
      ? ((await env.store.handle({ op: "readText", path })) as string)
      : null;
  return { ...env, partition, path, bytes };
}

const withGoal = (goal: TrainingProgram["goal"]) => (p: TrainingProgram) => ({ ...p, goal });

describe("the program document", () => {
  it("starts from initial, saves a change and reads it back", async () => {
    const { partition } = await setup();
    expect(await readProgram(partition)).toEqual(initial);
    const saved = await changeProgram(partition, withGoal("fondo"));
    expect(saved).toEqual({ ...initial, goal: "fondo" });
    expect(await readProgram(partition)).toEqual(saved);
  });

  it.each([
    ["a failed read", (s: Awaited<ReturnType<typeof setup>>) => s.store.failNext("readText")],
    [
      "low storage",
      (s: Awaited<ReturnType<typeof setup>>) =>
        void (s.store.availableBytes = WRITE_RESERVE_BYTES - 1),
    ],
    ["a failed write", (s: Awaited<ReturnType<typeof setup>>) => s.store.failNext("move")],
  ])("answers null and keeps the bytes after %s", async (_name, fault) => {
    const s = await setup();
    await changeProgram(s.partition, withGoal("vo2"));
    const before = await s.bytes();
    fault(s);
    expect(await changeProgram(s.partition, withGoal("climb"))).toBeNull();
    s.store.availableBytes = 1_000_000_000_000;
    expect(await s.bytes()).toBe(before);
    expect((await readProgram(s.partition)).goal).toBe("vo2");
  });

  it.each([
    ["an unknown member", { ...initial, extra: 1 }],
    [
      "a missing member",
      Object.fromEntries(Object.entries(initial).filter(([k]) => k !== "ghost")),
    ],
    ["six weekdays", { ...initial, availability: [0, 0, 0, 0, 0, 0] }],
    ["an unknown goal", { ...initial, goal: "sprint" }],
    ["a flag of 2", { ...initial, cues: 2 }],
    ["a challenge of 5 days", { ...initial, challenge: 5 }],
    ["an impossible event day", { ...initial, event: "2025-02-30" }],
    [
      "a rest with a version",
      { ...initial, calendar: [{ day: "2025-03-24", version: "x", source: "rest" }] },
    ],
    [
      "a booking without a version",
      { ...initial, calendar: [{ day: "2025-03-24", version: "", source: "plan" }] },
    ],
    ["a long preference", { ...initial, preference: "x".repeat(501) }],
    ["a since that is not an instant", { ...initial, since: "yesterday" }],
  ])(
    "refuses a stored payload with %s: reads fail, changes write nothing",
    async (_name, payload) => {
      const s = await setup();
      expect((await s.partition.documents.write(PROGRAM_DOCUMENT, payload)).ok).toBe(true);
      const before = await s.bytes();
      await expect(readProgram(s.partition)).rejects.toThrow("Read failed");
      expect(await changeProgram(s.partition, () => initial)).toBeNull();
      expect(await s.bytes()).toBe(before);
    },
  );

  it.each([
    [
      "a change the parser refuses",
      (p: TrainingProgram) => ({ ...p, style: "loud" }) as unknown as TrainingProgram,
    ],
    ["a change that is not JSON", (p: TrainingProgram) => ({ ...p, memory: Number.NaN })],
    [
      "a throwing change",
      (): TrainingProgram => {
        throw new Error("bad");
      },
    ],
  ])("writes nothing for %s", async (_name, change) => {
    const s = await setup();
    await changeProgram(s.partition, withGoal("ftp"));
    const before = await s.bytes();
    expect(await changeProgram(s.partition, change)).toBeNull();
    expect(await s.bytes()).toBe(before);
  });

  it("accepts the initial program and a full one", () => {
    const full: TrainingProgram = {
      ...initial,
      courses: [{ version: "v", hash: "h", grades: [1.5, -4] }],
      favorites: [{ version: "v", name: "n", collection: "" }],
      calendar: [
        { day: "2025-03-24", version: "v", source: "plan" },
        { day: "2025-03-25", version: "", source: "rest" },
      ],
      outside: [{ day: "2025-03-24", minutes: 60, source: "Manual" }],
      event: "2025-06-01",
      since: "2025-03-24T10:00:00.000Z",
      challenge: 16,
      joined: "2025-03-24",
    };
    expect(trainingProgramParser(initial, "$").ok).toBe(true);
    expect(trainingProgramParser(full, "$").ok).toBe(true);
  });
});

describe("useProgram", () => {
  afterEach(cleanup);

  function Probe({ partition, id }: { partition: Partition; id: string }) {
    const { program, save, failed } = useProgram(partition);
    return (
      <div>
        <p data-testid={id}>{`${program?.goal ?? "none"} ${failed ? "failed" : "ok"}`}</p>
        <button onClick={() => void save(withGoal("race"))}>{`save-${id}`}</button>
      </div>
    );
  }

  it("hands a save to every hook of the partition and marks a failed save", async () => {
    const s = await setup();
    render(
      <>
        <Probe partition={s.partition} id="a" />
        <Probe partition={s.partition} id="b" />
      </>,
    );
    await act(async () => {});
    expect(screen.getByTestId("b").textContent).toBe("start ok");
    await act(async () => fireEvent.click(screen.getByText("save-a")));
    await act(async () => {});
    expect(screen.getByTestId("a").textContent).toBe("race ok");
    expect(screen.getByTestId("b").textContent).toBe("race ok");

    s.store.failNext("move");
    await act(async () => fireEvent.click(screen.getByText("save-b")));
    await act(async () => {});
    expect(screen.getByTestId("b").textContent).toBe("race failed");
    expect(screen.getByTestId("a").textContent).toBe("race ok");
  });

  it("reads again when the screen regains focus", async () => {
    const s = await setup();
    const view = (focused: boolean) => (
      <ScreenFocusProvider focused={focused}>
        <Probe partition={s.partition} id="a" />
      </ScreenFocusProvider>
    );
    const { rerender } = render(view(true));
    await act(async () => {});
    expect(screen.getByTestId("a").textContent).toBe("start ok");
    rerender(view(false));
    await changeProgram(s.partition, withGoal("climb"));
    await act(async () => {});
    expect(screen.getByTestId("a").textContent).toBe("start ok");
    rerender(view(true));
    await act(async () => {});
    expect(screen.getByTestId("a").textContent).toBe("climb ok");
  });

  it("shows a failed read", async () => {
    const s = await setup();
    await s.partition.documents.write(PROGRAM_DOCUMENT, { goal: "start" });
    render(<Probe partition={s.partition} id="a" />);
    await act(async () => {});
    expect(screen.getByTestId("a").textContent).toBe("none failed");
  });
});
