import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { initial } from "../../program/schema";
import { review, rideAt } from "../../program/testing";
import { DEFAULT_INTERFACE_LOCALE, setInterfaceLocaleProvider } from "../../strings/locale";
import { ActivityGrid, cellOpacity, Progress } from "./Progress";

const TODAY = "2025-03-30";
const early = rideAt("2025-03-10T10:00:00Z", 60, { ftpWatts: 240, tss: 50 });
const late = rideAt("2025-03-29T23:30:00Z", 30, { ftpWatts: 250, tss: null }); // 30 March, local
const before = rideAt("2025-02-20T10:00:00Z", 90, { ftpWatts: 230, tss: 80 });
const best = (seconds: number, watts: number) => ({ seconds, watts, start: 0 });
const reviews = new Map([
  [early.rideId, review(5, { best: [best(5, 700), best(60, 390)], valid: 3600 })],
  [late.rideId, review(5, { best: [best(5, 800)], valid: 1800 })],
  [before.rideId, review(5, { best: [best(5, 750), best(300, 300)], valid: 5400 })],
]);

describe("Progress", () => {
  beforeEach(() => setInterfaceLocaleProvider(() => "en"));
  afterEach(() => {
    cleanup();
    setInterfaceLocaleProvider(() => DEFAULT_INTERFACE_LOCALE);
  });

  it.each([
    [0, 0.2],
    [30, 0.75],
    [60, 1],
    [200, 1],
  ])("shades %i minutes at %s", (minutes, opacity) => {
    expect(cellOpacity(minutes)).toBe(opacity);
  });

  it.each([
    [7, 7, 1],
    [30, 15, 2],
    [90, 15, 6],
    [365, 20, 19],
  ])("lays a %i-day grid in rows of %i", (period, width, rows) => {
    render(
      <ActivityGrid first="2025-01-01" period={period} volume={new Map([["2025-01-02", 45]])} />,
    );
    expect(screen.getAllByRole("img")).toHaveLength(period);
    expect(screen.getByLabelText("2025-01-02 · 45 min")).toBeTruthy();
    expect(screen.getAllByRole("img")[width - 1]!.parentElement).not.toBe(
      screen.getAllByRole("img")[width]?.parentElement,
    );
    expect(new Set(screen.getAllByRole("img").map((cell) => cell.parentElement)).size).toBe(rows);
  });

  it("compares the period with the one before and opens a record at its window", async () => {
    const opened: string[] = [];
    const outside = [{ day: "2025-03-20", minutes: 45, source: "Strava" }];
    render(
      <Progress
        program={{ ...initial, outside }}
        rides={[early, late, before]}
        reviews={reviews}
        today={TODAY}
        open={(p) => opened.push(p)}
      />,
    );
    expect(screen.getByTestId("progress-minutes").textContent).toBe("135 min");
    expect(screen.getByText("Before: 90 min")).toBeTruthy();
    expect(screen.getByTestId("progress-Sessions").textContent).toBe("3 · 1");
    expect(screen.getByTestId("progress-TSS").textContent).toBe("50 · 80");
    expect(screen.getByTestId("progress-ftp").textContent).toBe("FTP · 240 → 250 W");
    expect(screen.getByText("800 W · 750 W")).toBeTruthy();
    expect(screen.getByText("— · 300 W")).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByText("800 W · 750 W")));
    expect(opened).toEqual([`/history/${late.rideId}?from=history&effort=5`]);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "7 d" })));
    expect(screen.getByTestId("progress-minutes").textContent).toBe("30 min");
  });
});
