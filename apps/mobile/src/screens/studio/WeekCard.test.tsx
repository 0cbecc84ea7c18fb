import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { memoryLocalStore } from "@corvanta/test-support";
import { rideAt } from "../../program/testing";
import { openLocalStore } from "../../storage/open";
import { getStrings } from "../../strings/index";
import {
  DEFAULT_INTERFACE_LOCALE,
  setInterfaceLocaleProvider,
  type InterfaceLocale,
} from "../../strings/locale";
import { WeekCard } from "./WeekCard";

const NOW = new Date("2025-03-30T20:00:00Z"); // Sunday evening, local

async function setup(
  locale: InterfaceLocale,
  rides = [rideAt("2025-03-24T08:00:00Z", 75), rideAt("2025-03-19T08:00:00Z", 300)],
) {
  setInterfaceLocaleProvider(() => locale);
  const env = memoryLocalStore();
  const store = await openLocalStore(env.deps);
  if (!store.ok) throw new Error("store");
  render(
    <WeekCard
      rides={rides}
      initial={300}
      partition={store.partition}
      strings={getStrings(locale).home}
      now={NOW}
    />,
  );
  return { env, partition: store.partition };
}

const press = (name: string) =>
  act(async () => fireEvent.click(screen.getByRole("button", { name })));

describe("WeekCard", () => {
  afterEach(() => {
    cleanup();
    setInterfaceLocaleProvider(() => DEFAULT_INTERFACE_LOCALE);
  });

  it("lights round(0.4 × percent) of 40 ticks and shows the count and streak", async () => {
    await setup("en");
    expect(screen.getByTestId("week-percent").textContent).toBe("25%");
    expect(screen.getAllByTestId("tick-lit")).toHaveLength(10);
    expect(screen.getAllByTestId("tick")).toHaveLength(30);
    expect(screen.getByTestId("week-minutes").textContent).toBe("75 / 300 min");
    expect(screen.getByTestId("week-line").textContent).toBe("1 ride · 1-week streak");
  });

  it.each([
    ["en", "Your first ride will count toward your weekly goal."],
    ["es-MX", "Tu primera salida contará para tu meta semanal."],
  ] as const)("invites a first ride in %s", async (locale, line) => {
    await setup(locale, []);
    expect(screen.getByTestId("week-line").textContent).toBe(line);
  });

  it("steps the goal by 30 minutes, saves it and reports a failed save", async () => {
    const s = await setup("en");
    await press("Edit");
    await press("More");
    expect(screen.getByTestId("week-draft").textContent).toBe("330 min");
    await press("Save");
    expect(await s.partition.weeklyGoal.read()).toEqual({ ok: true, value: { minutes: 330 } });
    expect(screen.getByTestId("week-minutes").textContent).toBe("75 / 330 min");
    await press("Edit");
    for (let i = 0; i < 10; i += 1) await press("Less");
    expect(screen.getByTestId("week-draft").textContent).toBe("30 min");
    expect(screen.getByRole("button", { name: "Less" }).getAttribute("aria-disabled")).toBe("true");
    s.env.store.failNext("move");
    await press("Save");
    expect(screen.getByText("Could not save your goal. Try again.")).toBeTruthy();
    expect(screen.getByTestId("week-minutes").textContent).toBe("75 / 330 min");
  });
});
