import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { SIM_STRAP, SIM_TRAINER } from "../../ble/testing";
import {
  mounted,
  preflightWorld,
  tickFor,
  withTrainer,
  type PreflightWorld,
} from "../../preflight/testing";
import { en } from "../../strings/en";
import { setInterfaceLocaleProvider } from "../../strings/index";
import { ScreenFocusProvider } from "../../ui/index";
import { PreflightScreen } from "./PreflightScreen";
import { PreflightRoute } from "./PreflightRoute";

beforeAll(() => setInterfaceLocaleProvider(() => "en"));
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const p = en.preflight;
const button = (name: string) => screen.getByRole("button", { name });
const settle = async (world: PreflightWorld, ms = 0) => {
  await act(async () => world.time.advance(ms));
};

describe("preflight screen", () => {
  it("offers two same-named straps apart, connects the second and counts 3-2-1 into the ride", async () => {
    const world = preflightWorld({
      devices: [SIM_TRAINER, { ...SIM_STRAP }, { ...SIM_STRAP, identifier: "sim-strap-2" }],
    });
    await act(async () => withTrainer(world));
    render(<PreflightScreen controller={world.controller} />);

    fireEvent.click(button(p.actions["scan-hr"]));
    await settle(world, 300);
    const straps = screen.getAllByRole("button", { name: /Connect Sim Strap/ });
    expect(straps.map((b) => b.getAttribute("aria-label"))).toEqual([
      "Connect Sim Strap",
      "Connect Sim Strap (2)",
    ]);
    fireEvent.click(straps[1]!);
    await settle(world, 1000);
    expect(world.controller.store.getSnapshot().checks["heart-rate"].status).toBe("optional-ok");

    fireEvent.click(button(p.confirm));
    await settle(world);
    const steps: string[] = [];
    for (let i = 0; i < 30 && world.navigations.length === 0; i += 1) {
      const dialog = screen.queryByRole("dialog");
      const step = dialog?.querySelector("[aria-live='assertive']")?.textContent;
      if (step && steps.at(-1) !== step) steps.push(step);
      await act(async () => tickFor(world, 100));
    }
    expect(steps).toEqual(["3", "2", "1"]);
    expect(world.navigations).toContainEqual({
      kind: "ride",
      versionId: world.controller.store.getSnapshot().content!.workoutVersionId,
    });
  });

  it("disables Bluetooth actions while the adapter is off and leads with what is missing", async () => {
    const world = preflightWorld({ adapter: "powered-off" });
    await act(async () => mounted(world));
    render(<PreflightScreen controller={world.controller} />);
    await settle(world, 100);
    expect(button(p.actions.scan).getAttribute("aria-disabled")).toBe("true");
    expect(screen.getByText(p.notReady)).toBeTruthy();
  });

  it("refreshes when the rider's FTP changes, and not on first render", async () => {
    const world = preflightWorld();
    const refresh = vi.spyOn(world.controller, "refresh");
    const { rerender } = render(<PreflightScreen controller={world.controller} ftpKey="ftp-1" />);
    rerender(<PreflightScreen controller={world.controller} ftpKey="ftp-1" />);
    expect(refresh).not.toHaveBeenCalled();
    rerender(<PreflightScreen controller={world.controller} ftpKey="ftp-2" />);
    expect(refresh).toHaveBeenCalledTimes(1);
  });

  it("ticks only while focused and blurs the controller when focus leaves", async () => {
    vi.useFakeTimers();
    const world = preflightWorld();
    const tick = vi.spyOn(world.controller, "tick");
    const blur = vi.spyOn(world.controller, "blur");
    const { rerender } = render(
      <ScreenFocusProvider focused>
        <PreflightScreen controller={world.controller} />
      </ScreenFocusProvider>,
    );
    act(() => void vi.advanceTimersByTime(1000));
    expect(tick).toHaveBeenCalledTimes(10);
    rerender(
      <ScreenFocusProvider focused={false}>
        <PreflightScreen controller={world.controller} />
      </ScreenFocusProvider>,
    );
    act(() => void vi.advanceTimersByTime(1000));
    expect([tick.mock.calls.length, blur.mock.calls.length]).toEqual([10, 1]);
  });
});

describe("preflight route", () => {
  const router = () => ({ push: vi.fn(), replace: vi.fn() });

  it("shows only a blocked content check for an invalid id and makes no controller", () => {
    const load = vi.fn();
    const nav = router();
    render(
      <PreflightRoute
        versionId="../x"
        router={nav}
        riderKind="ready"
        catalogReady
        loadController={load}
      />,
    );
    expect(screen.getByText(p.reasons["invalid-version"])).toBeTruthy();
    fireEvent.click(button(p.actions["back-to-library"]));
    expect(nav.replace).toHaveBeenCalledWith({ pathname: "/library" });
    expect(load).not.toHaveBeenCalled();
  });

  it("waits for the stores, then offers the library when no controller can be made", async () => {
    const load = vi.fn(() => Promise.reject(new Error("no ports")));
    const props = {
      versionId: "0194a000-0000-7000-8000-00000000b001",
      router: router(),
      loadController: load,
    };
    const { rerender } = render(<PreflightRoute {...props} riderKind={null} catalogReady />);
    expect(screen.getByText(en.loading)).toBeTruthy();
    expect(load).not.toHaveBeenCalled();
    await act(async () => rerender(<PreflightRoute {...props} riderKind="ready" catalogReady />));
    expect(await screen.findByText(p.sessionUnavailable)).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["25 h ahead", 25 * 3_600_000, null],
    ["10 s ahead", 10_000, "Corvanta · 10 s"],
    ["30 s behind", -30_000, "Corvanta · 0 s"],
    ["61 s behind", -61_000, null],
  ])("counts down to a group start %s", async (_, offset, text) => {
    const world = preflightWorld();
    const now = 1_800_000_000_000;
    render(
      <PreflightRoute
        versionId="0194a000-0000-7000-8000-00000000b001"
        groupStart={String(now + offset)}
        router={router()}
        riderKind="ready"
        catalogReady
        loadController={async () => world.controller}
        wallNow={() => now}
      />,
    );
    await screen.findByRole("heading", { level: 1 });
    expect(screen.queryByText(/^Corvanta · /)?.textContent ?? null).toBe(text);
  });
});
