import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { en } from "../../strings/en";
import { setInterfaceLocaleProvider } from "../../strings/index";
import type { TodayChoice } from "./today";
import { QuickWorkouts, TodayCard, type QuickItem, type TodayCardProps } from "./TodayCard";

beforeAll(() => setInterfaceLocaleProvider(() => "en"));
afterEach(cleanup);

const item = (versionId: string, name: string): QuickItem => ({
  versionId,
  zoneFocus: 2,
  preview: { name, durationSeconds: 1790, plannedTss: 24.6 },
});
const suggestions = [
  { item: item("a", "Easy spin"), reason: "fits" as const },
  { item: item("b", "Tempo"), reason: "strong" as const },
];

const props = (change: Partial<TodayCardProps<QuickItem>> = {}): TodayCardProps<QuickItem> => ({
  minutes: 45,
  onMinutes: vi.fn(),
  suggestions,
  newestRideId: "r1",
  choice: null,
  onChoice: vi.fn(),
  profileOf: () => [50, 60],
  hasFtp: true,
  onOpen: vi.fn(),
  onStart: vi.fn(),
  onFtp: vi.fn(),
  onLibrary: vi.fn(),
  ...change,
});

/** The card with the rider's pick kept above it, as the home screen keeps it. */
function Kept(change: Partial<TodayCardProps<QuickItem>>) {
  const [choice, setChoice] = useState<TodayChoice | null>(null);
  return <TodayCard {...props(change)} choice={choice} onChoice={setChoice} />;
}

const title = () => screen.getByRole("link").getAttribute("aria-label");

describe("today card", () => {
  it("keeps the rider's other pick until a new ride is added", () => {
    const { rerender } = render(<Kept />);
    expect(screen.getByText("30 min · Z2 Endurance · TSS 25")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: en.home.other }));
    expect(title()).toBe("Tempo");
    rerender(<Kept minutes={60} />);
    expect(title()).toBe("Tempo");
    rerender(<Kept newestRideId="r2" />);
    expect(title()).toBe("Easy spin");
  });

  it("asks for an FTP instead of starting without one", () => {
    const shown = props({ hasFtp: false });
    render(<TodayCard {...shown} />);
    expect(screen.getByText(en.ftpHint)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: en.preflight.configureFtp }));
    expect(shown.onFtp).toHaveBeenCalled();
  });

  it("offers the library when nothing fits", () => {
    const shown = props({ suggestions: [] });
    render(<TodayCard {...shown} />);
    expect(screen.getByText(en.home.empty)).toBeTruthy();
    expect(screen.queryByRole("button", { name: en.home.other })).toBeNull();
  });
});

describe("quick workouts", () => {
  it.each([
    [true, "start"],
    [false, "ftp"],
  ])("with an FTP %s a press goes to %s", (hasFtp, where) => {
    const onStart = vi.fn();
    const onFtp = vi.fn();
    render(
      <QuickWorkouts
        title={en.home.repeat}
        items={[item("a", "Easy spin")]}
        hasFtp={hasFtp}
        onStart={onStart}
        onFtp={onFtp}
      />,
    );
    fireEvent.click(screen.getByRole("button", { name: "Easy spin, 30 min, Z2 Endurance" }));
    expect([onStart.mock.calls.length, onFtp.mock.calls.length]).toEqual(
      where === "start" ? [1, 0] : [0, 1],
    );
  });
});
