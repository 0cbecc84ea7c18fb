import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { initial, type Favorite } from "../../program/schema";
import { versionNumber } from "../../program/testing";
import { DEFAULT_INTERFACE_LOCALE, setInterfaceLocaleProvider } from "../../strings/locale";
import { Favorites } from "./Favorites";
import { detailWithHash, studioPreview, studioSource } from "./testing";

const offline = studioPreview(1, "Offline Ride", 45);
const pending = studioPreview(2, "Pending Ride", 30);
const source = studioSource(
  [offline, pending],
  new Map([[offline.versionId, detailWithHash("a")]]),
);
const favorites: Favorite[] = [
  { version: offline.versionId, name: "Offline Ride", collection: "Base" },
  { version: pending.versionId, name: "Pending Ride", collection: "" },
  { version: versionNumber(9), name: "Old Ride", collection: "Base" },
];

async function show(list: Favorite[]) {
  const opened: string[] = [];
  render(
    <Favorites
      program={{ ...initial, favorites: list }}
      source={source}
      open={(p) => opened.push(p)}
    />,
  );
  await act(async () => {});
  return opened;
}

describe("Favorites", () => {
  beforeEach(() => setInterfaceLocaleProvider(() => "en"));
  afterEach(() => {
    cleanup();
    setInterfaceLocaleProvider(() => DEFAULT_INTERFACE_LOCALE);
  });

  it.each([
    [favorites[0]!, "Available offline", true],
    [favorites[1]!, "Download not verified", true],
    [favorites[2]!, "Retired version. Reference retained.", false],
  ])("shows %j as available, pending or retired", async (favorite, state, prepare) => {
    const opened = await show([favorite]);
    expect(screen.getByTestId(`favorite-state-${favorite.version}`).textContent).toBe(state);
    expect(screen.queryByRole("button", { name: "Prepare" }) !== null).toBe(prepare);
    if (prepare) {
      await act(async () => fireEvent.click(screen.getByRole("button", { name: "Prepare" })));
      expect(opened).toEqual([`/preflight/${favorite.version}`]);
    }
  });

  it("filters by collection", async () => {
    await show(favorites);
    expect(screen.getAllByRole("button", { name: /^(All|Base)$/ })).toHaveLength(2);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Base" })));
    expect(screen.queryByText("Pending Ride")).toBeNull();
    expect(screen.getByText("Old Ride")).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "All" })));
    expect(screen.getByText("Pending Ride")).toBeTruthy();
  });

  it("sends a rider without favourites to the library", async () => {
    const opened = await show([]);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Go to library" })));
    expect(opened).toEqual(["/library"]);
  });
});
