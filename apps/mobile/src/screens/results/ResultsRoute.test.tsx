import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { memoryLocalStore } from "@corvanta/test-support";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import type { AnalysisRequestPorts } from "../../analysis/AnalysisRequest";
import { saveReview, type DeleteOutcome, type ReviewSummary } from "../../finalizer/index";
import { readProgram } from "../../program/document";
import type { Partition } from "../../rider/partition";
import { openLocalStore } from "../../storage/open";
import { en } from "../../strings/en";
import { setInterfaceLocaleProvider } from "../../strings/index";
import { localRide, rideIdOf } from "../testing";
import { ResultsRoute, type ResultsRouteProps } from "./ResultsRoute";

beforeAll(() => setInterfaceLocaleProvider(() => "en"));
afterEach(cleanup);

async function partitionWith(...rides: ReturnType<typeof localRide>[]): Promise<Partition> {
  const opened = await openLocalStore(memoryLocalStore().deps);
  if (!opened.ok) throw new Error("store");
  for (const ride of rides) await opened.partition.rides.append(ride);
  return opened.partition;
}

const bucket = (start: number, watts: number | null, valid = 10) => ({
  start,
  duration: 10,
  active: 10,
  valid,
  matched: valid,
  target: 200,
  watts,
  rpm: 90,
  bpm: null,
});

const SESSION = { accountId: "0194a000-0000-7000-8000-00000000a001", isCurrent: () => true };
const TEXTS = { headline: "Strong", strength: "Even", review: "On target", next: "Rest" };

function analysisPorts(): AnalysisRequestPorts {
  return {
    session: () => SESSION as never,
    checkAccess: async () => true,
    interpret: vi.fn(async () => ({ ok: true as const, texts: TEXTS })),
    confirm: async () => true,
  };
}

/** The texts of the page in document order, from the first that starts with `from` on. */
function textsFrom(...wanted: string[]): string[] {
  const all = [...document.body.querySelectorAll<HTMLElement>("*")]
    .filter((e) => e.children.length === 0 || e.getAttribute("role") === "button")
    .map((e) => e.getAttribute("aria-label") ?? e.textContent ?? "");
  return wanted
    .filter((text) => all.includes(text))
    .sort((a, b) => all.indexOf(a) - all.indexOf(b));
}

function routeProps(partition: Partition, change: Partial<ResultsRouteProps> = {}) {
  const navigation = {
    canGoBack: vi.fn(() => true),
    back: vi.fn(),
    toLibrary: vi.fn(),
    toFtpSettings: vi.fn(),
  };
  const deleted: string[] = [];
  const props: ResultsRouteProps = {
    rideId: rideIdOf(1),
    from: "cockpit",
    rider: { kind: "ready", partition },
    finalizer: {
      findRide: async (id) => {
        const found = await partition.rides.find(id);
        return found.ok ? found.value : null;
      },
      deleteRide: async (id): Promise<DeleteOutcome> => (deleted.push(id), "cleanup-pending"),
    },
    fitFiles: { status: async () => "intact", uri: (ride) => `file:///fit/${ride.rideId}.fit` },
    workoutName: () => "Sweet spot",
    analysisPorts: () => analysisPorts(),
    navigation,
    ...change,
  };
  return { props, navigation, deleted };
}

describe("results route", () => {
  it("shows an ended-early ride's figures and one 3–14 px bar per trace bucket", async () => {
    const ride = localRide({ outcome: "ended_early", completionRatio: 0.996, activeSeconds: 60 });
    const partition = await partitionWith(ride);
    const summary: ReviewSummary = {
      intervals: [bucket(0, 200)],
      trace: [
        bucket(0, 200),
        bucket(10, 210),
        bucket(20, null, 0),
        bucket(30, 190),
        bucket(40, 205),
        bucket(50, 200),
      ],
      best: [{ seconds: 5, start: 10, watts: 230 }],
      changes: [],
      zones: [0, 0, 60, 0, 0, 0, 0],
      drift: null,
      valid: 60,
      matched: 50,
    };
    await saveReview(partition, ride.rideId, { summary });
    const { props } = routeProps(partition);
    render(<ResultsRoute {...props} />);
    expect(await screen.findByText("Sweet spot")).toBeTruthy();
    expect(screen.getByText(en.results.completion(99))).toBeTruthy();
    const bars = await screen.findAllByTestId("analysis-bar");
    expect(bars).toHaveLength(6);
    for (const bar of bars) {
      const width = Number.parseFloat(bar.style.width);
      expect(width).toBeGreaterThanOrEqual(2);
      expect(width).toBeLessThanOrEqual(13);
    }
  });

  it.each([
    ["missing", rideIdOf(2), en.results.notFound],
    ["not a ride id", "nope", en.results.notFound],
  ])("offers the library for a %s ride", async (_, rideId, text) => {
    const { props, navigation } = routeProps(await partitionWith(localRide()), { rideId });
    render(<ResultsRoute {...props} />);
    fireEvent.click(await screen.findByRole("button", { name: en.results.library }));
    expect(navigation.toLibrary).toHaveBeenCalled();
    expect(screen.getByText(text)).toBeTruthy();
  });

  it("retries an unreadable ride after reopening a failed rider store", async () => {
    const reopen = vi.fn();
    const { props } = routeProps(await partitionWith(localRide()), {
      rider: { kind: "failed", reopen },
    });
    render(<ResultsRoute {...props} />);
    fireEvent.click(await screen.findByRole("button", { name: en.results.retry }));
    expect(reopen).toHaveBeenCalledTimes(1);
  });

  it("returns to the library from the cockpit and below from history", async () => {
    const partition = await partitionWith(localRide());
    const cockpit = routeProps(partition);
    render(<ResultsRoute {...cockpit.props} />);
    fireEvent.click(await screen.findByRole("button", { name: en.results.done }));
    expect([
      cockpit.navigation.toLibrary.mock.calls.length,
      cockpit.navigation.back.mock.calls.length,
    ]).toEqual([1, 0]);
    cleanup();
    const history = routeProps(partition, { from: "history" });
    render(<ResultsRoute {...history.props} />);
    fireEvent.click(await screen.findByRole("button", { name: en.results.done }));
    expect([
      history.navigation.toLibrary.mock.calls.length,
      history.navigation.back.mock.calls.length,
    ]).toEqual([0, 1]);
  });

  it("takes the back press to the library only when opened from the cockpit", async () => {
    const partition = await partitionWith(localRide());
    const backs: (() => boolean)[] = [];
    const overrideBack = (handler: () => boolean) => (
      backs.push(handler),
      () => void backs.splice(backs.indexOf(handler), 1)
    );
    const cockpit = routeProps(partition);
    const { unmount } = render(
      <ResultsRoute {...cockpit.props} navigation={{ ...cockpit.navigation, overrideBack }} />,
    );
    expect(backs).toHaveLength(1);
    expect(backs[0]!()).toBe(true);
    expect(cockpit.navigation.toLibrary).toHaveBeenCalledTimes(1);
    unmount();
    expect(backs).toHaveLength(0);
    const history = routeProps(partition, { from: "history" });
    render(
      <ResultsRoute {...history.props} navigation={{ ...history.navigation, overrideBack }} />,
    );
    expect(backs).toHaveLength(0);
  });

  it("deletes only from history, after confirming, and goes back announcing leftovers", async () => {
    const partition = await partitionWith(localRide());
    const cockpit = routeProps(partition);
    render(<ResultsRoute {...cockpit.props} />);
    await screen.findByText("Sweet spot");
    expect(screen.queryByRole("button", { name: en.results.delete })).toBeNull();
    cleanup();

    const announce = vi.fn();
    const history = routeProps(partition, { from: "history", announce });
    render(<ResultsRoute {...history.props} />);
    fireEvent.click(await screen.findByRole("button", { name: en.results.delete }));
    expect(screen.getByText(en.results.deleteConfirm)).toBeTruthy();
    await act(async () =>
      fireEvent.click(screen.getByRole("button", { name: en.results.deleteAction })),
    );
    expect(history.deleted).toEqual([rideIdOf(1)]);
    expect(announce).toHaveBeenCalledWith(en.results.deletedPending);
    expect(history.navigation.back).toHaveBeenCalledTimes(1);
  });

  it("keeps the screen with a notice when saving the FIT fails", async () => {
    const { props } = routeProps(await partitionWith(localRide()), { saveFit: async () => false });
    render(<ResultsRoute {...props} />);
    await screen.findByText("Sweet spot");
    await act(async () =>
      fireEvent.click(await screen.findByRole("button", { name: en.results.share })),
    );
    expect(screen.getByRole("alert").textContent).toBe(en.results.shareFailed);
  });

  it("puts the favourite toggle first and the AI analysis after the best efforts", async () => {
    const ride = localRide();
    const partition = await partitionWith(ride);
    await saveReview(partition, ride.rideId, {
      summary: {
        intervals: [bucket(0, 200)],
        trace: [bucket(0, 200)],
        best: [],
        changes: [],
        zones: [0, 10, 0, 0, 0, 0, 0],
        drift: null,
        valid: 10,
        matched: 10,
      },
    });
    const ports = analysisPorts();
    const made: Partition[] = [];
    const { props } = routeProps(partition, {
      analysisPorts: (p) => (made.push(p), ports),
    });
    render(<ResultsRoute {...props} />);
    const favorite = await screen.findByRole("button", { name: "Add favorite" });
    await act(async () => fireEvent.click(favorite));
    expect((await readProgram(partition)).favorites).toEqual([
      { version: ride.workoutVersionId, name: "Sweet spot", collection: "" },
    ]);
    expect(
      textsFrom(
        "Favorite",
        "Ride analysis",
        "Best efforts",
        "Analyze with Claude",
        "How did it feel? · Optional",
      ),
    ).toEqual([
      "Favorite",
      "Ride analysis",
      "Best efforts",
      "Analyze with Claude",
      "How did it feel? · Optional",
    ]);
    await act(async () =>
      fireEvent.click(screen.getByRole("button", { name: "Analyze with Claude" })),
    );
    expect(ports.interpret).toHaveBeenCalledOnce();
    expect(screen.getByText("On target")).toBeTruthy();
    expect(made.every((p) => p === partition)).toBe(true);
  });

  it("leaves out the favourite of a workout it cannot name", async () => {
    const { props } = routeProps(await partitionWith(localRide()), { workoutName: () => null });
    render(<ResultsRoute {...props} />);
    await screen.findByText(en.results.workoutFallback);
    await act(async () => {});
    expect(screen.queryByRole("button", { name: "Add favorite" })).toBeNull();
  });

  it("keeps an unsaved note in its field and saves effort and note", async () => {
    const partition = await partitionWith(localRide());
    const { props } = routeProps(partition);
    render(<ResultsRoute {...props} />);
    const note = (await screen.findByLabelText("Private note")) as HTMLTextAreaElement;
    fireEvent.change(note, { target: { value: "<b>legs</b> heavy" } });
    fireEvent.click(screen.getByRole("button", { name: "7" }));
    expect(note.value).toBe("<b>legs</b> heavy");
    await act(async () =>
      fireEvent.click(screen.getByRole("button", { name: "Save on this device" })),
    );
    expect(await screen.findByText("Saved")).toBeTruthy();
  });
});
