import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { memoryLocalStore } from "@corvanta/test-support";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { composeCatalogState, decodeCatalogIndex } from "../../catalog/index";
import { indexModule, smallIndex } from "../../catalog/testing";
import {
  createGeneratedActions,
  createGeneratedStore,
  useGeneratedStore,
} from "../../generated/index";
import { testSha256, workoutId } from "../../generated/testing";
import { useProgram } from "../../program/useProgram";
import type { Partition } from "../../rider/partition";
import { openLocalStore } from "../../storage/open";
import { setInterfaceLocaleProvider } from "../../strings/index";
import { Editor } from "../studio/Editor";
import { editorWorkouts } from "./studioWiring";

beforeAll(() => setInterfaceLocaleProvider(() => "en"));
afterEach(cleanup);

async function setup() {
  const env = memoryLocalStore();
  const opened = await openLocalStore(env.deps);
  if (!opened.ok) throw new Error("store");
  const store = createGeneratedStore();
  await store.openGeneratedWorkouts(opened.partition);
  const triggerRideSync = vi.fn();
  const actions = createGeneratedActions({
    store,
    clock: env.deps.clock,
    triggerRideSync,
    localStore: env.deps,
  });
  let next = 0;
  const newId = () => workoutId((next += 1));
  function Sheet({ partition }: { partition: Partition }) {
    const snapshot = useGeneratedStore(store);
    const { save } = useProgram(partition);
    const workouts = editorWorkouts({
      workouts: snapshot.workouts,
      actions,
      newId,
      sha256: testSha256,
    });
    return (
      <Editor
        saveProgram={save}
        route={false}
        workouts={workouts}
        files={{ File: { pickFileAsync: async () => ({ canceled: true }) } }}
      />
    );
  }
  render(<Sheet partition={opened.partition} />);
  await act(async () => {});
  const catalog = () => {
    const state = composeCatalogState(
      decodeCatalogIndex(indexModule(smallIndex()), () => null),
      store.getGeneratedSnapshot(),
    );
    if (state.kind !== "ready") throw new Error("catalog");
    return state.source;
  };
  return { catalog, triggerRideSync };
}

const press = (name: string) =>
  act(async () => fireEvent.click(screen.getByRole("button", { name })));
const rename = (name: string) =>
  act(async () =>
    fireEvent.change(screen.getByRole("textbox", { name: "Name" }), { target: { value: name } }),
  );

describe("the studio's editor over the generated workouts", () => {
  it("saves a built workout that the library then lists and can copy", async () => {
    const { catalog, triggerRideSync } = await setup();
    await rename("Over-unders");
    await press("Save new version");
    expect(screen.getByTestId("editor-message").textContent).toBe("Saved in My workouts.");
    const mine = catalog().listPreviews()[0]!;
    expect([mine.versionId, mine.preview.name, "isGenerated" in mine]).toEqual([
      workoutId(1),
      "Over-unders",
      true,
    ]);
    expect(mine.preview.durationSeconds).toBe(15 * 60);
    expect(catalog().getVersion(workoutId(1))?.content.segments).toHaveLength(4);
    expect(triggerRideSync).toHaveBeenCalledWith("workouts");
    await press("Over-unders");
    expect(screen.getByRole("textbox", { name: "Name" })).toHaveProperty(
      "value",
      "Over-unders (2)",
    );
  });

  it("stores nothing when the draft does not build", async () => {
    const { catalog } = await setup();
    await rename("See https://example.com");
    await press("Save new version");
    expect(screen.getByTestId("editor-message").textContent).toBe(
      "Check the values and file format.",
    );
    expect(
      catalog()
        .listPreviews()
        .some((p) => "isGenerated" in p),
    ).toBe(false);
  });
});
