import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { en } from "../../strings/en";
import { setInterfaceLocaleProvider } from "../../strings/index";
import type { QuickItem } from "../home/TodayCard";
import { RideStart, type RideStartProps } from "./RideStart";

beforeAll(() => setInterfaceLocaleProvider(() => "en"));
afterEach(cleanup);

const item = (n: number): QuickItem => ({
  versionId: `v${n}`,
  zoneFocus: 2,
  preview: { name: `Workout ${n}`, durationSeconds: 1800, plannedTss: 30 },
});
const props = (change: Partial<RideStartProps<QuickItem>> = {}): RideStartProps<QuickItem> => ({
  ftpWatts: 250,
  loadOptions: async () => ({ recent: [], starters: [1, 2, 3, 4].map(item) }),
  reloadKey: "k",
  onLibrary: vi.fn(),
  onPrepare: vi.fn(),
  onFtp: vi.fn(),
  ...change,
});

describe("ride start page", () => {
  it("offers up to three starters without recent rides and prepares the chosen one", async () => {
    const shown = props();
    render(<RideStart {...shown} />);
    expect(await screen.findByText(en.library.starterTitle)).toBeTruthy();
    expect(screen.getAllByRole("button", { name: /^Workout/ })).toHaveLength(3);
    fireEvent.click(screen.getByRole("button", { name: /^Workout 2/ }));
    expect(shown.onPrepare).toHaveBeenCalledWith("v2");
    fireEvent.click(screen.getByRole("button", { name: en.cockpit.chooseWorkout }));
    expect(shown.onLibrary).toHaveBeenCalled();
  });

  it("lists recent workouts under 'ride again'", async () => {
    render(
      <RideStart
        {...props({ loadOptions: async () => ({ recent: [item(7)], starters: [item(1)] }) })}
      />,
    );
    expect(await screen.findByText(en.home.repeat)).toBeTruthy();
    expect(
      screen.getAllByRole("button", { name: /^Workout/ }).map((b) => b.getAttribute("aria-label")),
    ).toEqual(["Workout 7, 30 min, Z2 Endurance"]);
  });

  it("offers the FTP settings without an FTP and stays quiet when the list fails", async () => {
    const shown = props({
      ftpWatts: null,
      loadOptions: () => Promise.reject(new Error("no catalog")),
    });
    render(<RideStart {...shown} />);
    fireEvent.click(screen.getByRole("button", { name: en.preflight.configureFtp }));
    expect(shown.onFtp).toHaveBeenCalled();
    expect(screen.queryAllByRole("button", { name: /^Workout/ })).toHaveLength(0);
  });
});
