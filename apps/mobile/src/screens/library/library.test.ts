// @vitest-environment node
import { contentFromRows } from "@corvanta/domain";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { versionIdOf } from "../testing";
import { detailFigures } from "./detailFigures";
import {
  activeFilterCount,
  createLibraryFilters,
  effectiveMineOnly,
  INITIAL_LIBRARY_FILTERS,
  reduceLibraryFilters,
  type LibraryFilterEvent,
} from "./filters";
import { libraryGrid, visibleRows } from "./grid";

const timers = {
  setTimeout: (callback: () => void, ms: number) => setTimeout(callback, ms),
  clearTimeout: (handle: unknown) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

describe("library filters", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("applies typed text 300 ms after the last key, at once on return, and clearing restores all", () => {
    const filters = createLibraryFilters(timers);
    filters.dispatch({ kind: "type", text: "s" });
    vi.advanceTimersByTime(200);
    filters.dispatch({ kind: "type", text: "sw" });
    vi.advanceTimersByTime(299);
    expect(filters.snapshot()).toMatchObject({ searchText: "sw", query: "" });
    vi.advanceTimersByTime(1);
    expect(filters.snapshot().query).toBe("sw");

    filters.dispatch({ kind: "type", text: "sweet" });
    filters.dispatch({ kind: "submit" });
    expect(filters.snapshot().query).toBe("sweet");

    filters.dispatch({ kind: "type", text: "sweet s" });
    filters.dispatch({ kind: "clear-search" });
    vi.advanceTimersByTime(1000);
    expect(filters.snapshot()).toMatchObject({ searchText: "", query: "" });
  });

  it("notifies subscribers and stops the debounce on dispose", () => {
    const filters = createLibraryFilters(timers);
    const seen: string[] = [];
    filters.subscribe(() => seen.push(filters.snapshot().query));
    filters.dispatch({ kind: "type", text: "a" });
    filters.dispose();
    vi.advanceTimersByTime(1000);
    expect(seen).toEqual([""]);
  });

  it.each<[string, readonly LibraryFilterEvent[], number]>([
    ["nothing set", [], 0],
    [
      "a zone, mine and a query",
      [
        { kind: "zone", zone: 3 },
        { kind: "toggle-mine" },
        { kind: "type", text: "x" },
        { kind: "submit" },
      ],
      0,
    ],
    ["a band", [{ kind: "band", band: "31-60" }], 1],
    ["starter only", [{ kind: "toggle-starter" }], 1],
    ["a non-default sort", [{ kind: "sort", sort: "tss" }], 1],
    [
      "all three",
      [{ kind: "band", band: ">90" }, { kind: "toggle-starter" }, { kind: "sort", sort: "name" }],
      3,
    ],
    [
      "all three then the sheet's reset",
      [
        { kind: "band", band: ">90" },
        { kind: "toggle-starter" },
        { kind: "sort", sort: "name" },
        { kind: "reset-sheet" },
      ],
      0,
    ],
  ])("the badge counts %s as %i", (_, events, count) => {
    const state = events.reduce(reduceLibraryFilters, INITIAL_LIBRARY_FILTERS);
    expect(activeFilterCount(state)).toBe(count);
  });

  it("keeps the zone when the selected zone is pressed again, and 'all' clears zone and mine", () => {
    const zoned = [
      { kind: "toggle-mine" },
      { kind: "zone", zone: 4 },
      { kind: "zone", zone: 4 },
    ] as const;
    const state = zoned.reduce(reduceLibraryFilters, INITIAL_LIBRARY_FILTERS);
    expect([state.zone, state.mineOnly]).toEqual([4, false]);
    const mine = reduceLibraryFilters(reduceLibraryFilters(state, { kind: "toggle-mine" }), {
      kind: "all-zones",
    });
    expect([mine.zone, mine.mineOnly]).toEqual([null, false]);
  });

  it("stops filtering by mine once every generated workout is hidden", () => {
    const mine = reduceLibraryFilters(INITIAL_LIBRARY_FILTERS, { kind: "toggle-mine" });
    expect([effectiveMineOnly(mine, true), effectiveMineOnly(mine, false)]).toEqual([true, false]);
  });

  it("resets everything from the empty result, sort back to recommended", () => {
    const events: LibraryFilterEvent[] = [
      { kind: "type", text: "zz" },
      { kind: "submit" },
      { kind: "zone", zone: 2 },
      { kind: "band", band: "<=30" },
      { kind: "toggle-starter" },
      { kind: "sort", sort: "duration" },
      { kind: "reset-all" },
    ];
    expect(events.reduce(reduceLibraryFilters, INITIAL_LIBRARY_FILTERS)).toEqual(
      INITIAL_LIBRARY_FILTERS,
    );
  });
});

describe("library grid", () => {
  const window = (width: number, height: number, fontScale = 1) => ({
    width,
    height,
    insetLeft: 0,
    insetRight: 0,
    fontScale,
  });

  it.each([
    ["1120 wide with split panes", window(1120, 840), { split: true, gridWidth: 772, columns: 3 }],
    ["860 × 620", window(860, 620), { split: true, gridWidth: 512, columns: 2 }],
    ["wider than the content", window(1600, 900), { split: true, gridWidth: 772, columns: 3 }],
    ["taller than wide", window(700, 900), { split: false, gridWidth: 668, columns: 3 }],
    ["large text", window(1120, 840, 1.5), { split: false, gridWidth: 1088, columns: 3 }],
  ])("%s", (_, size, expected) => {
    const grid = libraryGrid(size);
    expect(grid).toMatchObject(expected);
    expect(grid.cardWidth * grid.columns + 12 * (grid.columns - 1)).toBeCloseTo(grid.gridWidth);
  });

  it.each([
    [100, 200, 0, 600, { first: 0, last: 3 }],
    [100, 200, 1000, 600, { first: 4, last: 8 }],
    [6, 200, 1000, 600, { first: 4, last: 5 }],
    [0, 200, 0, 600, { first: 0, last: -1 }],
  ])("windows %i rows of %i at scroll %i", (rows, height, top, viewport, expected) => {
    expect(visibleRows(rows, height, top, viewport)).toEqual(expected);
  });
});

describe("detail figures", () => {
  it("computes a small workout's figures without the end tick", () => {
    const content = contentFromRows(versionIdOf(7), [
      [2, 50],
      [2, 100],
      [1, 130],
    ]);
    const figures = detailFigures(content, null);
    expect(figures).toMatchObject({
      totalSeconds: 5,
      peakPercent: 130,
      averagePercent: (50 * 2 + 100 * 2 + 130) / 5,
    });
    expect(figures.zoneSeconds).toEqual([2, 0, 0, 2, 0, 1, 0]);
    expect(figures.profile).toEqual([50, 50, 100, 100, 130]);
    expect(figures.kilojoules).toBeCloseTo((((50 * 2 + 100 * 2 + 130) / 100) * 100) / 1000);
  });

  it("scales the load with the rider's FTP but not the percents", () => {
    const content = contentFromRows(versionIdOf(8), [[600, 80]]);
    const without = detailFigures(content, null);
    const with250 = detailFigures(content, 250);
    expect(with250.kilojoules).toBeCloseTo(without.kilojoules * 2.5);
    expect(with250.intensityFactor).toBeCloseTo(0.8);
    expect(with250.averagePercent).toBe(without.averagePercent);
  });

  it("gives zeros for an empty workout", () => {
    const figures = detailFigures(contentFromRows(versionIdOf(9), []), 200);
    expect(figures).toMatchObject({
      totalSeconds: 0,
      peakPercent: 0,
      averagePercent: 0,
      tss: null,
      kilojoules: 0,
    });
    expect(figures.profile).toEqual([]);
  });
});
