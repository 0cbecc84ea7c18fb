import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { memoryLocalStore } from "@corvanta/test-support";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { composeCatalogState, decodeCatalogIndex, type CatalogState } from "../../catalog/index";
import { indexModule, smallIndex, smallPreviews } from "../../catalog/testing";
import type { RideListing } from "../../finalizer/index";
import { buildGeneratedWorkout } from "../../generated/index";
import type { StoredGeneratedWorkout } from "../../generated/store";
import { sampleDesign, testSha256, workoutId } from "../../generated/testing";
import type { Partition } from "../../rider/partition";
import type { LocalRide } from "../../rider/schemas";
import type { AppStateWord } from "../../session/appState";
import { openLocalStore } from "../../storage/open";
import { en } from "../../strings/en";
import { setInterfaceLocaleProvider } from "../../strings/index";
import { ScreenFocusProvider } from "../../ui/index";
import type { StudioPorts } from "../studio/ports";
import { studioCoachPorts } from "../studio/coachPorts";
import { createVoiceCoachDocumentStore } from "../../coach/document";
import { localRide, rideIdOf } from "../testing";
import { plannedProfileBuckets } from "../../theme/index";
import {
  HOME_CLOCK_MS,
  HomeScreen,
  TODAY_PROFILE_BUCKETS,
  type HomeRider,
  type HomeScreenProps,
} from "./HomeScreen";

beforeAll(() => setInterfaceLocaleProvider(() => "en"));
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const SUNDAY = Date.parse("2025-03-23T12:00:00.000Z");
const MONDAY = Date.parse("2025-03-24T12:00:00.000Z");
const starter = smallPreviews().find((p) => p.isStarter && p.preview.name === "Subida firme")!;

/** A generated workout of the rider's: 18 minutes unless other segments are given. */
function generated(n: number, name: string, minutes = [5, 4, 2, 4, 3]): StoredGeneratedWorkout {
  const design = sampleDesign({
    name,
    segments: minutes.map((m, i) => ({
      durationSeconds: m * 60,
      startFtpPercent: 50 + 10 * i,
      endFtpPercent: 50 + 10 * i,
    })),
  });
  const built = buildGeneratedWorkout(design, { id: workoutId(n), sha256: testSha256 });
  if (!built.ok) throw new Error("design");
  return { ...built.value, createdAt: "2025-03-01T00:00:00.000Z", hiddenAt: null, state: "synced" };
}

const tempo = generated(1, "Tempo pairs");

/** The small catalog with the rider's generated workouts listed first. */
function catalogWith(...workouts: StoredGeneratedWorkout[]): CatalogState {
  const base = decodeCatalogIndex(indexModule(smallIndex()), () => null);
  return composeCatalogState(base, { status: "ready", workouts });
}

const rideOf = (n: number, versionId: string, startedAt = "2025-03-23T09:00:00.000Z") =>
  localRide({ rideId: rideIdOf(n), workoutVersionId: versionId, startedAt });

async function partitionWith(rides: LocalRide[]) {
  const opened = await openLocalStore(memoryLocalStore().deps);
  if (!opened.ok) throw new Error("store");
  for (const ride of rides) await opened.partition.rides.append(ride);
  await opened.partition.weeklyGoal.update(() => ({ minutes: 60 }));
  return opened.partition;
}

const listing = (partition: Partition) => async (): Promise<RideListing> => {
  const rides = await partition.rides.list();
  return rides.ok ? { ok: true, value: { rides: rides.value, cleanupPending: false } } : rides;
};

function setup(partition: Partition | null, change: Partial<HomeScreenProps> = {}) {
  let now = SUNDAY;
  const appListeners = new Set<(state: AppStateWord) => void>();
  const pushed: string[] = [];
  const replaced: string[] = [];
  const props: HomeScreenProps = {
    rider: partition === null ? { kind: "loading" } : { kind: "ready", partition },
    catalog: catalogWith(tempo, generated(2, "Short spin", [3, 3, 4])),
    ftpWatts: 250,
    listRides: partition === null ? async () => ({ ok: false }) as never : listing(partition),
    clock: () => now,
    appState: {
      subscribe: (listener) => {
        appListeners.add(listener);
        return () => appListeners.delete(listener);
      },
    },
    navigation: { push: (href) => pushed.push(href), replace: (href) => replaced.push(href) },
    studio: {
      ports: {} as StudioPorts,
      coach: studioCoachPorts({
        Alert: { alert: () => undefined },
        session: () => null,
        account: () => null,
        subscribe: () => () => undefined,
        voiceCoach: createVoiceCoachDocumentStore(),
      }),
      workouts: { existing: [], build: () => null, save: async () => false, newId: () => "" },
      open: (path) => pushed.push(path),
    },
    ...change,
  };
  const view = (focused = true, next: Partial<HomeScreenProps> = {}) => (
    <ScreenFocusProvider focused={focused}>
      <HomeScreen {...props} {...next} />
    </ScreenFocusProvider>
  );
  const shown = render(view());
  return {
    pushed,
    replaced,
    setNow: (ms: number) => {
      now = ms;
    },
    appStateChanged: () => act(async () => appListeners.forEach((listener) => listener("active"))),
    rerender: (focused: boolean, next: Partial<HomeScreenProps> = {}) =>
      act(async () => shown.rerender(view(focused, next))),
  };
}

const settle = () => act(async () => {});
const press = (name: string | RegExp) =>
  act(async () => fireEvent.click(screen.getByRole("button", { name })));
const todayName = () =>
  screen.getAllByRole("link").map((link) => link.getAttribute("aria-label"))[0];

describe("home screen", () => {
  it("shows the hub with the week card, today's suggestion and the workouts to ride again", async () => {
    const partition = await partitionWith([rideOf(1, starter.versionId)]);
    const home = setup(partition);
    await settle();
    expect(screen.getByText(en.tabs.home)).toBeTruthy();
    expect(screen.getByTestId("week-minutes").textContent).toBe("60 / 60 min");
    expect(todayName()).toBe("Tempo pairs");
    const planned = plannedProfileBuckets(tempo.content, TODAY_PROFILE_BUCKETS);
    const bars = screen.getAllByRole("img").map((img) => img.children.length);
    expect(bars).toContain(planned.length);
    expect(screen.getByText(en.home.repeat)).toBeTruthy();
    await press(/^Subida firme, 60 min/);
    await press(en.start);
    await act(async () => fireEvent.click(screen.getByRole("link", { name: "Tempo pairs" })));
    expect(home.pushed).toEqual([
      `/preflight/${starter.versionId}`,
      `/preflight/${workoutId(1)}`,
      `/workout/${workoutId(1)}`,
    ]);
  });

  it("gives the studio's menu and sheets the whole window", async () => {
    setup(await partitionWith([]));
    await settle();
    await press("More");
    expect(screen.getByText("Home shortcuts")).toBeTruthy();
    expect(screen.queryByRole("link", { name: "Tempo pairs" })).toBeNull();
    await press("Close");
    expect(todayName()).toBe("Tempo pairs");
  });

  it("keeps the rider's other pick through a reload until a new ride is added", async () => {
    const partition = await partitionWith([rideOf(1, starter.versionId)]);
    const home = setup(partition);
    await settle();
    await press(en.home.other);
    expect(todayName()).toBe("Short spin");
    await home.rerender(false);
    await home.rerender(true);
    expect(todayName()).toBe("Short spin");
    await partition.rides.append(rideOf(2, starter.versionId, "2025-03-23T11:00:00.000Z"));
    await home.rerender(false);
    await home.rerender(true);
    expect(todayName()).toBe("Tempo pairs");
  });

  it("offers only the starter to a rider without rides, and the FTP settings without an FTP", async () => {
    const partition = await partitionWith([]);
    const home = setup(partition, { catalog: catalogWith(), ftpWatts: null });
    await settle();
    expect(screen.getByText(en.home.empty)).toBeTruthy();
    await press(en.home.timeMinutes.replace("{count}", "60"));
    expect(todayName()).toBe("Subida firme");
    expect(screen.getByText(en.home.starter)).toBeTruthy();
    expect(screen.getByText(en.ftpHint)).toBeTruthy();
    expect(screen.queryByText(en.home.repeat)).toBeNull();
    await press(en.preflight.configureFtp);
    expect(home.pushed).toEqual(["/settings?section=ftp"]);
  });

  it("reads the clock again on an app-state change and every minute, only while focused", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const partition = await partitionWith([rideOf(1, starter.versionId)]);
    const home = setup(partition);
    await settle();
    const percent = () => screen.getByTestId("week-percent").textContent;
    expect(percent()).toBe("100%");
    home.setNow(MONDAY);
    await home.rerender(false);
    await home.appStateChanged();
    await act(async () => vi.advanceTimersByTime(HOME_CLOCK_MS));
    await home.rerender(false);
    expect(percent()).toBe("100%");
    home.setNow(SUNDAY);
    await home.rerender(true);
    await settle();
    home.setNow(MONDAY);
    await home.appStateChanged();
    expect(percent()).toBe("0%");
    home.setNow(SUNDAY);
    await act(async () => vi.advanceTimersByTime(HOME_CLOCK_MS));
    expect(percent()).toBe("100%");
  });

  it.each<[string, Partial<HomeScreenProps>, string]>([
    ["the catalog loads", { catalog: { kind: "loading" } }, en.loading],
    [
      "the catalog is unavailable",
      { catalog: { kind: "unavailable", reason: "invalid-bundle" } },
      en.unavailable,
    ],
    ["the rider store loads", { rider: { kind: "loading" } }, en.loading],
  ])("shows a message while %s", async (_, change, text) => {
    setup(await partitionWith([]), change);
    await settle();
    expect(screen.getByText(text)).toBeTruthy();
  });

  it("offers a retry that reopens a failed rider store, and the library", async () => {
    const partition = await partitionWith([rideOf(1, starter.versionId)]);
    const reopen = vi.fn();
    const failed: HomeRider = { kind: "failed", reopen };
    const home = setup(partition, { rider: failed });
    await settle();
    expect(screen.getByText(en.home.historyError)).toBeTruthy();
    await press(en.history.retry);
    expect(reopen).toHaveBeenCalledOnce();
    await press(en.tabs.library);
    expect(home.replaced).toEqual(["/library"]);
    await home.rerender(true, { rider: { kind: "ready", partition } });
    await settle();
    expect(todayName()).toBe("Tempo pairs");
  });

  it("says the history cannot be read and loads it again on retry", async () => {
    const partition = await partitionWith([]);
    const broken = vi.fn(async (): Promise<RideListing> => {
      throw new Error("io");
    });
    setup(partition, { listRides: broken });
    await settle();
    expect(screen.getByText(en.home.historyError)).toBeTruthy();
    broken.mockImplementation(listing(partition));
    await press(en.history.retry);
    await settle();
    expect(screen.getByTestId("week-minutes")).toBeTruthy();
  });

  it("keeps the hub when the weekly goal cannot be read, with a retry", async () => {
    const stored = await partitionWith([rideOf(1, starter.versionId)]);
    const goalReads = vi.fn(() => stored.weeklyGoal.read());
    goalReads.mockResolvedValueOnce({
      ok: false,
      failure: { kind: "io", operation: "readText", path: "weekly-goal" },
    });
    const partition: Partition = {
      ...stored,
      weeklyGoal: { ...stored.weeklyGoal, read: goalReads },
    };
    setup(partition);
    await settle();
    expect(screen.getByText(en.home.goalError)).toBeTruthy();
    expect(todayName()).toBe("Tempo pairs");
    await stored.weeklyGoal.update(() => ({ minutes: 120 }));
    await press(en.history.retry);
    await settle();
    expect(screen.getByTestId("week-minutes").textContent).toBe("60 / 120 min");
  });
});
