import { contentFromRows, type RideContent } from "@corvanta/domain";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { editable, keyboardControl } from "../../../../desktop/web/src/ports/keyboard";
import { resetCockpitIntentProvider } from "../../cockpit/index";
import { coachRig } from "../../coach/controllerRig";
import type { CockpitCoach } from "../../coach/current";
import type { CuePreferences } from "../../coach/cues";
import type { ReviewSummary } from "../../finalizer/index";
import { WORKOUT_VERSION_ID } from "../../journal/testing";
import { changeProgram } from "../../program/index";
import { rideWorld, scriptedCapabilities } from "../../ride/testing";
import { createRideSessionHost } from "../../session/native";
import type { RideSession } from "../../session/rideSession";
import { en } from "../../strings/en";
import { setInterfaceLocaleProvider } from "../../strings/index";
import { RideScreen, type RideScreenProps } from "./RideScreen";

beforeAll(() => setInterfaceLocaleProvider(() => "en"));
afterEach(() => {
  cleanup();
  resetCockpitIntentProvider();
});

type World = Awaited<ReturnType<typeof rideWorld>>;

/** A cockpit coach over a scripted controller, recording the cue preferences it is handed. */
function coachOf(rig: ReturnType<typeof coachRig>, supported = true) {
  const preferences: (CuePreferences | undefined)[] = [];
  const summaries: ({ readonly name: string } | null)[] = [];
  const c = rig.controller;
  const coach: CockpitCoach = {
    subscribe: c.subscribe,
    getState: c.getState,
    conversationSupported: () => supported,
    tap: () => c.tap(),
    acceptNotice: () => c.acceptNotice(),
    dismissNotice: () => c.dismissNotice(),
    dismissError: () => c.dismissError(),
    openSettings: () => undefined,
    setCuePreferences: (next) => void preferences.push(next),
    setWorkoutSummary: (next) => void summaries.push(next),
  };
  return { coach, preferences, summaries };
}

function screenOf(w: World, change: Partial<RideScreenProps> = {}) {
  // The real session host over the world's controller; the session is idle once no ride is active.
  const session = {
    ride: w.controller,
    snapshot: () => ({
      ble: { scan: null, trainer: "idle", heartRate: "idle" },
      clearance: null,
      trainerLink: null,
      rideActive: w.controller.isActive(),
    }),
    teardown: async () => undefined,
  };
  const host = createRideSessionHost(async () => session as unknown as RideSession);
  const onResults = vi.fn();
  const onLibrary = vi.fn();
  const props: RideScreenProps = {
    versionId: w.content.workoutVersionId,
    catalogLoading: false,
    workout: async (id) =>
      id === w.content.workoutVersionId
        ? { content: w.content, name: "Three steps", description: null }
        : null,
    ftpWatts: 250,
    onLibrary,
    onResults,
    keyboard: { keyboardControl, editable },
    store: w.cockpit,
    host,
    coach: coachOf(coachRig()).coach,
    partition: w.world.partition,
    ghosts: {
      rides: () => w.finalizer.listRides(),
      review: async () => ({ summary: null, rpe: null, note: "" }),
    },
    ...change,
  };
  return { props, onResults, onLibrary, host };
}

const settle = async (w: World, ms = 0) => {
  await act(async () => {
    await w.time.advance(ms);
    await w.controller.settled();
  });
};

describe("ride screen", () => {
  it("starts from the clearance, pauses and resumes on Space, and opens results once when finalized", async () => {
    const w = await rideWorld();
    w.clear();
    const { props, onResults } = screenOf(w);
    render(<RideScreen {...props} />);
    await settle(w);
    expect(w.engine()?.phase).toBe("riding");
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Three steps");
    await act(async () => w.pedal(3));

    fireEvent.keyDown(window, { code: "Space" });
    await settle(w);
    expect(w.engine()?.phase).toBe("manual-pause");
    fireEvent.keyDown(window, { code: "Space", repeat: true });
    await settle(w);
    expect(w.engine()?.phase).toBe("manual-pause");

    fireEvent.click(screen.getByRole("button", { name: en.cockpit.controls.end }));
    await settle(w);
    fireEvent.click(screen.getByRole("button", { name: en.cockpit.controls["save-ended-early"] }));
    await settle(w, 1000);
    expect(onResults.mock.calls).toEqual([[w.status().rideId]]);
  });

  it("draws a seek back in danger with the erased note, and its confirmation as data-losing", async () => {
    const w = await rideWorld();
    w.clear();
    const { props } = screenOf(w);
    render(<RideScreen {...props} />);
    await settle(w);
    await act(async () => w.pedal(25));
    await act(async () => w.controller.dispatch({ kind: "previewSeek", tick: 5 }));
    expect(screen.getByText(en.cockpit.seekBackNote("0:05")).getAttribute("role")).toBe("alert");
    const confirm = screen.getByRole("button", {
      name: en.cockpit.controls["confirm-seek"]("0:05"),
    });
    const danger = screen.getByText(en.cockpit.seekBackNote("0:05")).style.color;
    expect(confirm.style.color).toBe(danger);
    expect(screen.getByTestId("seek-marker").style.background).toBe(danger);
  });

  it("keeps showing the active ride's workout when opened for another version", async () => {
    const w = await rideWorld();
    await w.ride();
    const { props } = screenOf(w, { versionId: "0194a000-0000-7000-8000-00000000b777" });
    render(<RideScreen {...props} />);
    await settle(w);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Three steps");
    expect(w.status().failure).toBeNull();
  });

  it("shows the preflight failure when no ride can be attached", async () => {
    const w = await rideWorld();
    const { props } = screenOf(w, {
      host: { attach: async () => ({ session: {} as RideSession, detach: async () => undefined }) },
    });
    render(<RideScreen {...props} />);
    await settle(w);
    expect(w.status().failure).toBe("preflight");
    expect(screen.getAllByText(en.cockpit.failures.preflight).length).toBeGreaterThan(0);
  });

  it("offers the start page with no workout and no ride", async () => {
    const w = await rideWorld();
    const { props } = screenOf(w, { versionId: null, start: <p>start page</p> });
    render(<RideScreen {...props} />);
    expect(screen.getByText("start page")).toBeTruthy();
  });

  it("offers a retry when the results could not be prepared", async () => {
    const w = await rideWorld();
    w.cockpit.setRideStatus({ persistence: "sealed", rideId: null });
    const { props } = screenOf(w, { versionId: null });
    render(<RideScreen {...props} />);
    expect(screen.getByText(en.cockpit.resultsFailed)).toBeTruthy();
    expect(screen.getByRole("button", { name: en.cockpit.retryResults })).toBeTruthy();
  });
});

/** 24 s at 60 %, 20 min at 80 %, then a 10-min cool-down from 50 to 40 %. */
const LONG: RideContent = contentFromRows(WORKOUT_VERSION_ID, [
  [24, 60],
  [1_200, 80],
  [600, 50, 40],
]);

const button = (name: string) => screen.getByRole("button", { name });
const queryButton = (name: string) => screen.queryByRole("button", { name });
const disabled = (name: string) => button(name).getAttribute("aria-disabled") === "true";

/** Rides `seconds` with one power sample a second: fewer renders than `pedal` for long stretches. */
async function cruise(w: World, seconds: number, watts: number): Promise<void> {
  await act(async () => {
    for (let i = 0; i < seconds; i += 1) {
      w.ble.telemetry(watts);
      await w.time.advance(1000);
    }
  });
}

/** Minutes of a ride on virtual time render the whole console each second: slow on a loaded machine. */
const RIDE_TEST_MS = 120_000;

async function riding(content?: RideContent, change: Partial<RideScreenProps> = {}) {
  const w = await rideWorld(content === undefined ? {} : { content });
  w.clear();
  const parts = screenOf(w, change);
  const view = render(<RideScreen {...parts.props} />);
  await settle(w);
  return { w, ...parts, view };
}

describe("ride tools", () => {
  it("adjusts intensity from the sheet and keeps steps that would fall below 50 % disabled", async () => {
    const { w } = await riding(LONG);
    await act(async () => w.pedal(3));
    fireEvent.click(button("Adjust"));
    const sheet = screen.getByRole("dialog", { name: "Adjust" });
    expect(sheet.querySelector("[data-testid='control-dock']")).not.toBeNull();
    fireEvent.click(button("−10% → 90%"));
    await settle(w);
    expect(w.engine()?.intensityPercent).toBe(90);
    expect(screen.queryByRole("dialog")).toBeNull();

    for (const delta of [-10, -10, -10, -5]) {
      await settle(w, 400);
      await act(async () =>
        w.controller.dispatch({ kind: "adjustIntensity", deltaPercent: delta }),
      );
    }
    await settle(w, 400);
    expect(w.engine()?.intensityPercent).toBe(55);
    fireEvent.click(button("Adjust"));
    expect(disabled("−10% → 45%")).toBe(true);
    expect(disabled("−5% → 50%")).toBe(false);
    fireEvent.click(button("−5% → 50%"));
    await settle(w);
    expect(w.engine()?.intensityPercent).toBe(50);
    fireEvent.click(button("Adjust"));
    expect(disabled("−5% → 45%")).toBe(true);
    fireEvent.click(button("Back"));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("pauses to recover, and offers no adjusting while paused", async () => {
    const { w } = await riding(LONG);
    await act(async () => w.pedal(3));
    fireEvent.click(button("Adjust"));
    fireEvent.click(button("Pause to recover"));
    await settle(w);
    expect(w.engine()?.phase).toBe("manual-pause");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(disabled("Adjust")).toBe(true);
    fireEvent.click(button("Compact mode"));
    expect(screen.getByRole("dialog", { name: "Compact mode" }).textContent).toContain(
      "Use split screen or a compatible floating video player.",
    );
    expect(queryButton("Pause to recover")).toBeNull();
  });

  it(
    "flags a sustained drop until the rider keeps the interval, and again in the next one",
    async () => {
      const { w } = await riding(LONG);
      await cruise(w, 22, 100);
      fireEvent.click(button("20 s below target · adjust"));
      fireEvent.click(button("Keep"));
      expect(screen.queryByRole("dialog")).toBeNull();
      await cruise(w, 1, 100);
      expect(queryButton("20 s below target · adjust")).toBeNull();
      expect(button("Adjust")).toBeTruthy();
      await cruise(w, 2, 100);
      expect(button("20 s below target · adjust")).toBeTruthy();
    },
    RIDE_TEST_MS,
  );

  it("previews a shortcut's jump for the cockpit to confirm", async () => {
    const { w } = await riding(LONG);
    await act(async () => w.pedal(3));
    fireEvent.click(button("Adjust"));
    expect(button("Cool down · Skip parts of 1, 2 → 10:00")).toBeTruthy();
    fireEvent.click(button("I have 15 minutes · Skip parts of 1, 2 → 15:00"));
    await settle(w);
    expect(w.cockpit.getSnapshot().seekPreview?.tick).toBe(924);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(disabled("Adjust")).toBe(true);
    expect(button(en.cockpit.controls["confirm-seek"]("15:24"))).toBeTruthy();
  });

  it("hands the workout and the program's cue preferences to the coach, muted on request, and starts over for another partition", async () => {
    const w = await rideWorld();
    w.clear();
    const recorded = coachOf(coachRig());
    const { props } = screenOf(w, { coach: recorded.coach });
    const view = render(<RideScreen {...props} />);
    await settle(w);
    const last = () => recorded.preferences.at(-1);
    expect(last()).toEqual({ style: "professional", voice: null, cues: true, comments: true });
    fireEvent.click(button("Compact mode"));
    fireEvent.click(button("Mute ride cues"));
    await settle(w);
    expect(last()).toMatchObject({ cues: false, comments: false });
    expect(button("Resume ride cues")).toBeTruthy();

    const other = { ...w.world.partition, partitionId: "0194a000-0000-7000-8000-0000000000aa" };
    view.rerender(<RideScreen {...props} partition={other} />);
    await settle(w);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(last()).toMatchObject({ cues: true, comments: true });
    expect(recorded.summaries.at(-1)).toEqual({ name: "Three steps" });
    view.unmount();
    expect(last()).toBeUndefined();
    expect(recorded.summaries.at(-1)).toBeNull();
  });

  it("offers the route's grade with ERG off and shows the grade the trainer took", async () => {
    const w = await rideWorld();
    w.ble.caps = scriptedCapabilities(undefined, true);
    await changeProgram(w.world.partition, (p) => ({
      ...p,
      courses: [
        { version: w.content.workoutVersionId, hash: w.content.contentHash, grades: [2.5, 4, -1] },
      ],
    }));
    w.clear();
    const { props } = screenOf(w);
    render(<RideScreen {...props} />);
    await settle(w);
    await act(async () => w.pedal(2));
    expect(queryButton("Enable GPX grade · −4% to 6%")).toBeNull();
    await act(async () => w.controller.dispatch({ kind: "requestErgOff" }));
    await settle(w);
    fireEvent.click(button("Enable GPX grade · −4% to 6%"));
    await act(async () => w.pedal(1));
    expect(screen.getByText("GPX · 2.5% · Pause to leave")).toBeTruthy();
    expect(queryButton("Enable GPX grade · −4% to 6%")).toBeNull();
  });

  it(
    "rides against the ghost of the last ride when the program asks for it",
    async () => {
      const w = await rideWorld();
      await changeProgram(w.world.partition, (p) => ({ ...p, ghost: 1 }));
      const bucket = (start: number, watts: number, valid = 10) => ({
        start,
        duration: 10,
        active: 10,
        valid,
        matched: valid,
        target: 150,
        watts,
        rpm: 90,
        bpm: null,
      });
      const summary: ReviewSummary = {
        intervals: [bucket(0, 140, 20)].map((i) => ({ ...i, duration: 20 })),
        trace: [bucket(0, 141), bucket(10, 142), bucket(20, 143, 9)],
        best: [],
        changes: [],
        zones: [],
        drift: null,
        valid: 29,
        matched: 29,
      };
      w.clear();
      const { props } = screenOf(w, {
        ghosts: {
          rides: async () => ({
            ok: true,
            value: {
              rides: [
                {
                  rideId: "0194a000-0000-7000-8000-0000000000bb",
                  workoutVersionId: w.content.workoutVersionId,
                  contentHash: w.content.contentHash,
                  ftpWatts: 240,
                  startedAt: "2026-12-20T09:00:00.000Z",
                } as never,
              ],
              cleanupPending: false,
            },
          }),
          review: async () => ({ summary, rpe: null, note: "" }),
        },
      });
      render(<RideScreen {...props} />);
      await settle(w);
      await cruise(w, 12, 150);
      const line = () => screen.queryByTestId("ghost-line")?.textContent ?? null;
      expect(line()).toMatch(/^Ghost · 142 \/ 150 W · FTP 240 W · Now \d+ \/ 150 W$/);
      await cruise(w, 10, 150);
      expect(line()).toBeNull();
    },
    RIDE_TEST_MS,
  );
});

describe("the coach in the cockpit", () => {
  it.each([
    ["shown where the web view carries a conversation", true, 1],
    ["hidden without WebRTC", false, 0],
  ])("its button is %s", async (_, supported, count) => {
    const rig = coachRig({ noticeSeen: false });
    await rig.startRide(true);
    const { coach } = coachOf(rig, supported);
    await riding(undefined, { coach });
    expect(screen.queryAllByRole("button", { name: en.coach.talkLabel })).toHaveLength(count);
  });

  it("asks for the notice before the first conversation and closes it on cancel", async () => {
    const rig = coachRig({ noticeSeen: false });
    await rig.startRide(true);
    const { coach } = coachOf(rig);
    await riding(undefined, { coach });
    fireEvent.click(button(en.coach.talkLabel));
    expect(screen.getByRole("dialog", { name: "Voice coach" })).toBeTruthy();
    fireEvent.click(button(en.coach.noticeCancel));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("shows a coach error with its dismissal in the band", async () => {
    const rig = coachRig();
    await rig.startRide(true);
    rig.setMicrophone("denied");
    const { coach } = coachOf(rig);
    await riding(undefined, { coach });
    await act(async () => {
      fireEvent.click(button(en.coach.talkLabel));
      await rig.time.settle();
    });
    expect(screen.getByText(en.coach.errors.micDenied)).toBeTruthy();
    fireEvent.click(button(en.coach.dismissError));
    expect(screen.queryByText(en.coach.errors.micDenied)).toBeNull();
  });
});
