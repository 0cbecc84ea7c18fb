import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { notifyInterfaceLocaleChanged, setInterfaceLocaleProvider } from "../strings/index";
import { parseConsumption, type ConsumptionRecord } from "./calls";
import { ConsumptionCenter, WelcomeControl, type UsageState } from "./hub";

beforeEach(() => {
  setInterfaceLocaleProvider(() => "en");
  notifyInterfaceLocaleChanged();
});
afterEach(() => {
  cleanup();
  setInterfaceLocaleProvider(() => "es-MX");
});

const feature = (o: Record<string, unknown> = {}) => ({
  enabled: true,
  limit: 10,
  used: 4,
  micros: 100,
  reserveMicros: 50,
  failed: 0,
  pending: 2,
  estimated: 0,
  ...o,
});
function recordOf(features: Record<string, unknown> = {}, budgetMicros = 1_000): ConsumptionRecord {
  const parsed = parseConsumption({
    resets: "2027-01-01",
    budgetMicros,
    spentMicros: 400,
    features: {
      generate_workout: feature(),
      analyze_ride: feature(),
      coach_session_open: feature(),
      coach_session_speak: feature(),
      ...features,
    },
  });
  if (parsed === null) throw new Error("fixture does not parse");
  return parsed;
}

describe("WelcomeControl", () => {
  const ENABLE = "Enable AI welcome";
  it.each([
    [{ status: "loading" }, "Checking access…"],
    [{ status: "unreadable" }, "Could not check your access."],
    [{ status: "signedOut" }, "Requires an account with voice coach access."],
    [
      { status: "ready", record: recordOf({ coach_session_speak: feature({ enabled: false }) }) },
      "Requires an account with voice coach access.",
    ],
  ] as const)("holds the switch for %o", (usage, text) => {
    render(
      <WelcomeControl
        welcomeOn={false}
        usage={usage as UsageState}
        sessionValid={() => true}
        setWelcome={vi.fn()}
        confirm={vi.fn()}
      />,
    );
    expect(screen.getByText(text)).toBeTruthy();
    expect(screen.getByRole("button", { name: ENABLE }).getAttribute("aria-disabled")).toBe("true");
  });

  it("turns the welcome on after the alert, only for a valid session, and off at once", async () => {
    const setWelcome = vi.fn().mockResolvedValue(true);
    const confirm = vi.fn().mockResolvedValue(true);
    let valid = false;
    const usage: UsageState = { status: "ready", record: recordOf() };
    const view = render(
      <WelcomeControl
        welcomeOn={false}
        usage={usage}
        sessionValid={() => valid}
        setWelcome={setWelcome}
        confirm={confirm}
      />,
    );
    await act(async () => fireEvent.click(screen.getByRole("button", { name: ENABLE })));
    expect(confirm).toHaveBeenCalledWith(
      expect.objectContaining({ title: "OpenAI welcome", accept: "Enable on this device" }),
    );
    expect(setWelcome).not.toHaveBeenCalled();
    expect(screen.getByText("Change not saved. Try again.")).toBeTruthy();
    valid = true;
    await act(async () => fireEvent.click(screen.getByRole("button", { name: ENABLE })));
    expect(setWelcome).toHaveBeenCalledWith(true);
    view.rerender(
      <WelcomeControl
        welcomeOn
        usage={usage}
        sessionValid={() => valid}
        setWelcome={setWelcome}
        confirm={confirm}
      />,
    );
    await act(async () =>
      fireEvent.click(screen.getByRole("button", { name: "Turn off AI welcome" })),
    );
    expect(setWelcome).toHaveBeenLastCalledWith(false);
    expect(confirm).toHaveBeenCalledTimes(2);
  });
});

describe("ConsumptionCenter", () => {
  it("asks to sign in without an account", () => {
    render(<ConsumptionCenter load={null} accountId={null} coach={vi.fn()} />);
    expect(screen.getByText("Sign in to view your usage.")).toBeTruthy();
  });

  it("offers a retry when unreadable, then lists the remaining uses", async () => {
    const load = vi
      .fn<() => Promise<ConsumptionRecord | null>>()
      .mockResolvedValueOnce(null)
      .mockResolvedValueOnce(
        recordOf({
          analyze_ride: feature({ enabled: false }),
          coach_session_open: feature({ reserveMicros: 700 }),
        }),
      );
    const coach = vi.fn();
    render(<ConsumptionCenter load={load} accountId="a" coach={coach} />);
    expect(screen.getByText("Loading your usage…")).toBeTruthy();
    await act(async () => undefined);
    expect(screen.getByText("Usage is unavailable. You can keep riding.")).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Retry" })));
    expect(screen.getByText("Workout designs")).toBeTruthy();
    expect(screen.queryByText("Ride analyses")).toBeNull();
    expect(screen.getAllByText("6 / 10").length).toBe(2);
    expect(screen.getByText("0 / 10")).toBeTruthy();
    expect(screen.getByText("Account limit reached.")).toBeTruthy();
    expect(screen.getAllByText("Pending · 2").length).toBe(3);
    fireEvent.click(screen.getByRole("button", { name: "Coach settings" }));
    expect(coach).toHaveBeenCalledOnce();
  });

  it("says when no feature is enabled", async () => {
    const off = feature({ enabled: false });
    const load = () =>
      Promise.resolve(
        recordOf({
          generate_workout: off,
          analyze_ride: off,
          coach_session_open: off,
          coach_session_speak: off,
        }),
      );
    render(<ConsumptionCenter load={load} accountId="a" coach={vi.fn()} />);
    await act(async () => undefined);
    expect(screen.getByText("Cloud coaching is not enabled for your account yet.")).toBeTruthy();
  });
});
