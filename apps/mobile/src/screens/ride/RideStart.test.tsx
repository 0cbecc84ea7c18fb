import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { memoryLocalStore } from "@corvanta/test-support";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import type { RideListing } from "../../finalizer/index";
import type { QuickPreview, QuickSource } from "../../program/options";
import type { Partition } from "../../rider/partition";
import { openLocalStore } from "../../storage/open";
import { en } from "../../strings/en";
import { setInterfaceLocaleProvider } from "../../strings/index";
import { ScreenFocusProvider } from "../../ui/index";
import type { QuickItem } from "../home/TodayCard";
import { localRide, rideIdOf, versionIdOf } from "../testing";
import { RideStart, type RideStartProps } from "./RideStart";

beforeAll(() => setInterfaceLocaleProvider(() => "en"));
afterEach(cleanup);

type Item = QuickItem & QuickPreview;

const item = (n: number, isStarter = true): Item => ({
  versionId: versionIdOf(n),
  zoneFocus: 2,
  isStarter,
  preview: {
    name: `Workout ${n}`,
    durationSeconds: 1800,
    plannedTss: 30,
    plannedIntensityFactor: 0.6,
  },
});

/** Four starters and a catalog workout, all at hand without the network. */
const previews = [1, 2, 3, 4].map((n) => item(n)).concat(item(5, false));
const source: QuickSource<Item> = {
  listPreviews: () => previews,
  localCandidates: async () => new Set([versionIdOf(5)]),
  getVersion: () => ({ content: {} }),
  readLocal: async () => null,
};

async function partitionWith(...rides: ReturnType<typeof localRide>[]): Promise<Partition> {
  const opened = await openLocalStore(memoryLocalStore().deps);
  if (!opened.ok) throw new Error("store");
  for (const ride of rides) await opened.partition.rides.append(ride);
  return opened.partition;
}

const listing = (partition: Partition) => async (): Promise<RideListing> => {
  const rides = await partition.rides.list();
  return rides.ok ? { ok: true, value: { rides: rides.value, cleanupPending: false } } : rides;
};

function setup(partition: Partition, change: Partial<RideStartProps<Item>> = {}) {
  const props: RideStartProps<Item> = {
    source,
    listRides: listing(partition),
    ftpWatts: 250,
    reloadKey: partition.partitionId,
    onLibrary: vi.fn(),
    onPrepare: vi.fn(),
    onFtp: vi.fn(),
    ...change,
  };
  const view = (focused: boolean) => (
    <ScreenFocusProvider focused={focused}>
      <RideStart {...props} />
    </ScreenFocusProvider>
  );
  const shown = render(view(true));
  return {
    props,
    refocus: async () => {
      await act(async () => shown.rerender(view(false)));
      await act(async () => shown.rerender(view(true)));
    },
  };
}

const settle = () => act(async () => {});
const workouts = () =>
  screen.queryAllByRole("button", { name: /^Workout/ }).map((b) => b.getAttribute("aria-label"));

describe("ride start page", () => {
  it("offers three starters without rides, then the ridden workout once the tab is back in focus", async () => {
    const partition = await partitionWith();
    const start = setup(partition);
    await settle();
    expect(screen.getByText(en.library.starterTitle)).toBeTruthy();
    expect(workouts()).toEqual([1, 2, 3].map((n) => `Workout ${n}, 30 min, Z2 Endurance`));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: /^Workout 2/ })));
    expect(start.props.onPrepare).toHaveBeenCalledWith(versionIdOf(2));

    await partition.rides.append(
      localRide({ rideId: rideIdOf(1), workoutVersionId: versionIdOf(5) }),
    );
    await start.refocus();
    expect(screen.getByText(en.home.repeat)).toBeTruthy();
    expect(workouts()).toEqual(["Workout 5, 30 min, Z2 Endurance"]);
  });

  it.each<[string, Partial<RideStartProps<Item>>]>([
    ["the catalog is not ready", { source: null }],
    ["the rider store is not ready", { listRides: null }],
    ["the history cannot be read", { listRides: () => Promise.reject(new Error("io")) }],
  ])("lists nothing while %s", async (_, change) => {
    setup(await partitionWith(), change);
    await settle();
    expect(workouts()).toEqual([]);
    expect(screen.getByRole("button", { name: en.cockpit.chooseWorkout })).toBeTruthy();
  });

  it("offers the FTP settings instead of workouts without an FTP", async () => {
    const start = setup(await partitionWith(), { ftpWatts: null });
    await settle();
    expect(workouts()).toEqual([]);
    await act(async () =>
      fireEvent.click(screen.getByRole("button", { name: en.preflight.configureFtp })),
    );
    expect(start.props.onFtp).toHaveBeenCalled();
  });
});
