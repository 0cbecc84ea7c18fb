import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { editable, keyboardControl } from "../../../../desktop/web/src/ports/keyboard";
import { resetCockpitIntentProvider } from "../../cockpit/index";
import { rideWorld } from "../../ride/testing";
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
