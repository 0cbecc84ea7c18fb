import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { memoryLocalStore } from "@corvanta/test-support";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { composeCatalogSource, type CatalogSource } from "../../catalog/index";
import { createGeneratedActions } from "../../generated/actions";
import {
  checkGenerationAccess,
  generateWorkout,
  type CallFunction,
  type FunctionReply,
} from "../../generated/calls";
import {
  createGeneratedStore,
  useGeneratedStore,
  type GeneratedStore,
} from "../../generated/store";
import { sampleDesign, testSha256, workoutId } from "../../generated/testing";
import { createPartition } from "../../rider/partition";
import { partitionDirectory } from "../../storage/layout";
import { en } from "../../strings/en";
import { setInterfaceLocaleProvider } from "../../strings/index";
import { ScreenFocusProvider } from "../../ui/index";
import { CreateWorkoutRoute, type CreateWorkoutPorts } from "./CreateWorkoutRoute";

beforeAll(() => setInterfaceLocaleProvider(() => "en"));
afterEach(cleanup);

const ACCOUNT = "0194a000-0000-7000-8000-00000000a001";
const REQUEST = "45 minutes in zone 2 with three one-minute intervals";
const g = en.generated;

/** The backend's design functions as scripted answers, reached through the real request code. */
function fakeGeneration(access: boolean, design: FunctionReply) {
  const calls: string[] = [];
  const call: CallFunction = async (name) => {
    calls.push(name);
    return name === "generate-workout/access" ? { ok: true, data: { enabled: access } } : design;
  };
  return { calls, call };
}

async function openStore() {
  const local = memoryLocalStore();
  await local.deps.fileSystem.ensureDirectory(partitionDirectory(ACCOUNT));
  const store = createGeneratedStore();
  await store.openGeneratedWorkouts(await createPartition(local.deps, ACCOUNT, 1));
  const actions = createGeneratedActions({
    store,
    clock: local.sources.clock,
    triggerRideSync: () => undefined,
    localStore: local.deps,
  });
  return { store, actions };
}

type VisitProps = {
  store: GeneratedStore;
  ports: CreateWorkoutPorts;
  focused: boolean;
  replace: (href: string) => void;
  onLeave: () => void;
};

function Visit({ store, focused, ...route }: VisitProps) {
  return (
    <ScreenFocusProvider focused={focused}>
      <CreateWorkoutRoute
        generated={useGeneratedStore(store)}
        ftpWatts={250}
        onFtp={() => undefined}
        {...route}
      />
    </ScreenFocusProvider>
  );
}

async function visit(
  access: boolean,
  design: FunctionReply = { ok: true, data: { workout: sampleDesign() } },
) {
  const { store, actions } = await openStore();
  const generation = fakeGeneration(access, design);
  const ports: CreateWorkoutPorts = {
    actions,
    generate: (text, signal) =>
      generateWorkout(generation.call, text, {
        newId: () => workoutId(7),
        sha256: testSha256,
        signal,
      }),
    checkAccess: (signal) => checkGenerationAccess(generation.call, { signal }),
  };
  const props = { store, ports, replace: vi.fn(), onLeave: vi.fn() };
  const view = await act(async () => render(<Visit {...props} focused />));
  return {
    ...props,
    generation,
    refocus: (focused: boolean) => view.rerender(<Visit {...props} focused={focused} />),
  };
}

const press = (name: string) =>
  act(async () => fireEvent.click(screen.getByRole("button", { name })));

async function describeWorkout() {
  await press(g.noticeAccept);
  fireEvent.change(screen.getByLabelText(g.requestLabel), { target: { value: REQUEST } });
  await press(g.design);
}

describe("the create-workout route", () => {
  it("designs a workout, previews its detail body and saves it into the library", async () => {
    const { store, replace, refocus, generation } = await visit(true);
    await describeWorkout();
    expect(generation.calls).toEqual(["generate-workout/access", "generate-workout"]);
    expect(screen.getByRole("heading", { name: "Tempo pairs" })).toBeTruthy();
    expect(screen.getByText(g.cues)).toBeTruthy();
    expect(screen.getByText("Hold steady")).toBeTruthy();
    expect(screen.getByText(en.labels.ftpUsed)).toBeTruthy();

    refocus(false);
    await press(g.save);
    expect(replace).not.toHaveBeenCalled();
    refocus(true);
    expect(replace).toHaveBeenCalledExactlyOnceWith(`/workout/${workoutId(7)}?saved=1`);

    const snapshot = store.getGeneratedSnapshot();
    expect(snapshot.noticeVersion).toBe("workout-generation-v1");
    const base = { listPreviews: () => [] } as unknown as CatalogSource;
    const library = composeCatalogSource(base, snapshot.workouts);
    expect(library.listPreviews().map((p) => [p.versionId, p.preview.name])).toEqual([
      [workoutId(7), "Tempo pairs"],
    ]);
  });

  it("keeps the text and shows the failure when the design does not build", async () => {
    await visit(true, { ok: true, data: { workout: sampleDesign({ name: "See https://x.y" }) } });
    await describeWorkout();
    expect(screen.getByText(g.errorUnavailable)).toBeTruthy();
    expect((screen.getByLabelText(g.requestLabel) as HTMLTextAreaElement).value).toBe(REQUEST);
  });

  it("leaves for the library when the account may not design", async () => {
    const { onLeave } = await visit(false);
    expect(screen.getByText(g.errorNotEnabled)).toBeTruthy();
    await press(g.backToLibrary);
    expect(onLeave).toHaveBeenCalledOnce();
  });

  it.each([
    ["loading", en.loading],
    ["corrupt", g.unavailable],
    ["none", g.unavailable],
  ] as const)("shows a %s store as %s", (status, text) => {
    render(
      <CreateWorkoutRoute
        generated={{ status, partitionId: null, noticeVersion: null, workouts: [] }}
        ports={{} as CreateWorkoutPorts}
        ftpWatts={null}
        replace={vi.fn()}
        onLeave={vi.fn()}
        onFtp={vi.fn()}
      />,
    );
    expect(screen.getByText(text)).toBeTruthy();
  });
});
