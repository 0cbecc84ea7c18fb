import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { AnalysisRequestPorts } from "../../analysis/AnalysisRequest";
import { workoutTickOf } from "@corvanta/domain";
import { validateFitFile } from "@corvanta/fit";
import { createVirtualTime, MemoryStore } from "@corvanta/test-support";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { editable, keyboardControl } from "../../../../desktop/web/src/ports/keyboard";
import { SIM_STRAP, SIM_TRAINER, simulatedBle } from "../../ble/testing";
import { createCockpitStore, resetCockpitIntentProvider } from "../../cockpit/index";
import { journalWorld, worldFinalizer } from "../../journal/testing";
import { preflightWorld, tickFor } from "../../preflight/testing";
import { createProductRideController } from "../../ride/controller";
import { ACTIVE_RIDE_NOTIFICATION_COPY } from "../../ride/notification";
import { createRideSessionHost } from "../../session/native";
import { assembleRideSession, type RideSession } from "../../session/rideSession";
import { createBackgroundRuntime } from "../../session/runtime";
import { en } from "../../strings/en";
import { setInterfaceLocaleProvider } from "../../strings/index";
import { ResultsRoute } from "../results/ResultsRoute";
import { RideScreen } from "./RideScreen";

// Signed out: the analysis offers no request.
const SIGNED_OUT_ANALYSIS: AnalysisRequestPorts = {
  session: () => null,
  checkAccess: async () => null,
  interpret: () => Promise.reject(new Error("signed out")),
  confirm: async () => false,
};

beforeAll(() => setInterfaceLocaleProvider(() => "en"));
afterEach(() => {
  cleanup();
  resetCockpitIntentProvider();
});

const TRAINER = SIM_TRAINER.identifier;
/** Set-target-power writes (opcode 0x05) that reached the simulated trainer, in watts. */
const powerTargets = (writes: readonly (readonly number[])[]) =>
  writes.filter((w) => w[0] === 0x05).map((w) => w[1]! | (w[2]! << 8));

/**
 * The product's ride session on the FTMS simulator and virtual time: the real Bluetooth session,
 * runtime, journal, finalizer, FIT files and controller behind the real session host, with the
 * preflight controller over that same host.
 */
async function simulatorWorld() {
  const time = createVirtualTime({
    monotonicStartMs: 5000,
    wallStartMs: Date.UTC(2026, 11, 27, 9),
  });
  const ble = simulatedBle({ time, devices: [SIM_TRAINER, SIM_STRAP] });
  const world = await journalWorld(new MemoryStore());
  const journal = world.journal();
  const keepAwake: boolean[] = [];
  const notifications = { state: () => "idle", stopRideService: async () => undefined };
  const cockpit = createCockpitStore();
  let session: RideSession | null = null;
  const { finalizer, fitFiles } = worldFinalizer(world, {
    rideActive: () => session?.ride.isActive() ?? false,
  });
  const runtime = createBackgroundRuntime({
    notifications,
    keepAwake: {
      activateRideKeepAwake: async () => void keepAwake.push(true),
      deactivateRideKeepAwake: async () => void keepAwake.push(false),
    },
    appState: { current: () => "active", subscribe: () => () => undefined },
    onStopRequested: () => session?.ride.stopFromNotification(),
  });
  session = assembleRideSession({
    ble: ble.session,
    runtime,
    notifications,
    journal,
    finalizer,
    createController: (bundle) =>
      createProductRideController({
        session: bundle,
        journal,
        finalizer,
        store: cockpit,
        now: time.now,
        wallNow: time.wallNow,
        timers: time.timers,
        notificationContent: () => ACTIVE_RIDE_NOTIFICATION_COPY.en,
      }),
  });
  const made = session;
  const host = createRideSessionHost(async () => made);
  const preflight = preflightWorld({ time, ble });
  preflight.ports.host = host;
  return {
    time,
    ble,
    world,
    fitFiles,
    finalizer,
    cockpit,
    session: made,
    host,
    preflight,
    keepAwake,
  };
}

type World = Awaited<ReturnType<typeof simulatorWorld>>;

const tick = (w: World) => workoutTickOf(w.session.ride.engine()!);

/** Runs virtual time in 250 ms steps, letting React render between them. */
const ride = async (w: World, ms: number) => {
  for (let at = 0; at < ms; at += 250) await act(async () => w.time.advance(250));
};

/** Prepares in the preflight: the simulated trainer and strap linked, confirmed, counted into the ride. */
async function prepared(w: World): Promise<string> {
  const pf = w.preflight;
  await act(async () => {
    const mounting = pf.controller.mount();
    await w.time.advance(0);
    await mounting;
    for (const role of ["trainer", "heart-rate"] as const) {
      await pf.controller.scan(role);
      await w.time.advance(300);
      const candidate =
        role === "trainer"
          ? pf.controller.store.getSnapshot().trainerCandidates[0]
          : pf.controller.store.getSnapshot().heartRateCandidates[0];
      if (candidate === undefined) throw new Error(`no ${role} candidate`);
      const connecting = pf.controller.connect(candidate, role);
      await w.time.advance(1000);
      await connecting;
    }
    await w.time.advance(500);
    await pf.controller.confirmTarget();
    await tickFor(pf, 4000);
  });
  const to = pf.navigations.at(-1);
  if (to?.kind !== "ride") throw new Error(`the preflight went to ${JSON.stringify(to)}`);
  return to.versionId;
}

describe("ride screen over the FTMS simulator", () => {
  it("rides a prepared workout on the simulated trainer, pauses and resumes, ends early and shows the results", async () => {
    const w = await simulatorWorld();
    const versionId = await prepared(w);
    const content = w.preflight.controller.store.getSnapshot().content!;
    const onResults = vi.fn();
    render(
      <RideScreen
        versionId={versionId}
        catalogLoading={false}
        workout={async (id) =>
          id === content.workoutVersionId
            ? { content, name: "Steady minute", description: null }
            : null
        }
        ftpWatts={250}
        onLibrary={() => undefined}
        onResults={onResults}
        keyboard={{ keyboardControl, editable }}
        store={w.cockpit}
        host={w.host}
      />,
    );
    await act(async () => w.preflight.controller.detach());
    await ride(w, 10_000);
    expect(w.session.ride.engine()?.phase).toBe("riding");
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Steady minute");
    // 70 % of 250 W reaches the trainer, which follows it and reports it back on the cockpit.
    expect(powerTargets(w.ble.sim.writes(TRAINER))).toContain(175);
    expect(w.ble.sim.target(TRAINER)).toBe(175);
    expect(tick(w)).toBeGreaterThanOrEqual(5);
    expect(screen.getAllByText(/175/).length).toBeGreaterThan(0);
    expect(w.keepAwake).toEqual([true]);

    fireEvent.keyDown(window, { code: "Space" });
    await ride(w, 3000);
    expect(w.session.ride.engine()?.phase).toBe("manual-pause");
    const pausedAt = tick(w);
    await ride(w, 3000);
    expect(tick(w)).toBe(pausedAt);

    fireEvent.keyDown(window, { code: "Space" });
    await ride(w, 250);
    // Resuming asks to confirm the target the trainer returns to, then counts 3 s.
    fireEvent.click(
      screen.getByRole("button", { name: en.cockpit.controls["confirm-resume"]("175 W") }),
    );
    await ride(w, 6000);
    expect(w.session.ride.engine()?.phase).toBe("riding");
    expect(tick(w)).toBeGreaterThan(pausedAt);
    expect(w.ble.sim.target(TRAINER)).toBe(175);

    // Ending is offered while paused.
    fireEvent.keyDown(window, { code: "Space" });
    await ride(w, 250);
    fireEvent.click(screen.getByRole("button", { name: en.cockpit.controls.end }));
    await ride(w, 250);
    fireEvent.click(screen.getByRole("button", { name: en.cockpit.controls["save-ended-early"] }));
    await ride(w, 2000);
    expect(onResults).toHaveBeenCalledTimes(1);
    const rideId = onResults.mock.calls[0]![0] as string;

    const stored = await w.finalizer.findRide(rideId);
    expect(stored).toMatchObject({ outcome: "ended_early" });
    const fit = await w.fitFiles.read(stored!);
    expect(fit.kind).toBe("intact");
    if (fit.kind === "intact") expect(validateFitFile(fit.bytes).ok).toBe(true);

    cleanup();
    render(
      <ResultsRoute
        rideId={rideId}
        from="cockpit"
        rider={{ kind: "ready", partition: w.world.partition }}
        finalizer={w.finalizer}
        fitFiles={w.fitFiles}
        workoutName={() => "Steady minute"}
        analysisPorts={() => SIGNED_OUT_ANALYSIS}
        navigation={{
          canGoBack: () => true,
          back: () => undefined,
          toLibrary: () => undefined,
          toFtpSettings: () => undefined,
        }}
      />,
    );
    expect(await screen.findByText("Steady minute")).toBeTruthy();
    expect(screen.getByText(en.results.outcomes.ended_early)).toBeTruthy();
    // The trainer followed 175 W throughout and the strap reported its heart rate.
    const figure = (label: string) => screen.getByText(label).parentElement?.textContent ?? "";
    expect(figure(en.results.averagePower)).toMatch(/175\sW/);
    expect(figure(en.results.averageHeartRate)).toMatch(/\d+\sbpm/);
  });
});
