import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import type { CatalogSource, CatalogState, LibraryPreview } from "../../catalog/index";
import { en } from "../../strings/en";
import { setInterfaceLocaleProvider } from "../../strings/index";
import { versionIdOf } from "../testing";
import { LibraryScreen } from "./LibraryScreen";

beforeAll(() => {
  setInterfaceLocaleProvider(() => "en");
  // The window the grid lays out for: 1280 × 840 gives three columns beside the controls.
  Object.defineProperty(document.documentElement, "clientWidth", {
    configurable: true,
    value: 1280,
  });
  Object.defineProperty(document.documentElement, "clientHeight", {
    configurable: true,
    value: 840,
  });
  window.dispatchEvent(new Event("resize"));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const preview = (
  n: number,
  name: string,
  minutes: number,
  change: Partial<LibraryPreview> = {},
): LibraryPreview =>
  ({
    versionId: versionIdOf(n),
    preview: {
      name,
      description: "",
      durationSeconds: minutes * 60,
      plannedTss: 40 + n,
      plannedIntensityFactor: 0.7,
    },
    zoneFocus: 2,
    isStarter: false,
    bars: Array.from({ length: 32 }, () => 60),
    contentHash: "a".repeat(64),
    intervalsHash: "b".repeat(64),
    ...change,
  }) as LibraryPreview;

function catalogOf(previews: readonly LibraryPreview[]): CatalogState {
  const source = {
    listPreviews: () => previews,
    getVersion: () => null,
    readLocal: async () => null,
  } as unknown as CatalogSource;
  return { kind: "ready", referenceOnly: false, source };
}

const cards = () =>
  screen
    .queryAllByRole("button")
    .map((b) => b.getAttribute("aria-label") ?? "")
    .filter((label) => label.includes("\u00A0min,"))
    .map((label) => label.split(",")[0]);

describe("library screen", () => {
  const previews = [
    preview(1, "Umbral sostenido", 45),
    preview(2, "Pirámide aeróbica", 70, { isStarter: true }),
    preview(3, "Recuperación", 25, { zoneFocus: 1 }),
  ];

  it("searches without accents 300 ms after typing, at once on return, and clears back to all", () => {
    vi.useFakeTimers();
    render(
      <LibraryScreen
        catalog={catalogOf(previews)}
        ftpWatts={250}
        onOpen={vi.fn()}
        onFtp={vi.fn()}
      />,
    );
    const search = screen.getByLabelText(en.searchPlaceholder);
    fireEvent.change(search, { target: { value: "piramide" } });
    expect(cards()).toHaveLength(3);
    act(() => void vi.advanceTimersByTime(300));
    expect(cards()).toEqual(["Pirámide aeróbica"]);
    fireEvent.change(search, { target: { value: "recuperacion" } });
    fireEvent.keyDown(search, { key: "Enter", code: "Enter" });
    expect(cards()).toEqual(["Recuperación"]);
    fireEvent.click(screen.getByRole("button", { name: en.clearSearch }));
    expect(cards()).toHaveLength(3);
  });

  it("counts a band in the badge, shows the match count and offers a reset when nothing matches", () => {
    render(
      <LibraryScreen
        catalog={catalogOf(previews)}
        ftpWatts={null}
        onOpen={vi.fn()}
        onFtp={vi.fn()}
      />,
    );
    fireEvent.click(screen.getByRole("button", { name: en.library.filters }));
    fireEvent.click(screen.getByRole("button", { name: en.bands["61-90"] }));
    expect(screen.getByRole("button", { name: en.library.showMatches(1) })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: en.library.showMatches(1) }));
    expect(screen.getByRole("button", { name: `${en.library.filters}, 1` })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Z1 Recovery" }));
    expect(screen.getByText(en.emptySearch)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: en.resetFilters }));
    expect(cards()).toHaveLength(3);
    expect(screen.getByRole("button", { name: en.library.noFtpChip })).toBeTruthy();
  });

  it("shows the mine chip only while a generated workout is listed, and opens a card", () => {
    const onOpen = vi.fn();
    const generated = preview(9, "Mine", 30, { isGenerated: true } as Partial<LibraryPreview>);
    const { rerender } = render(
      <LibraryScreen
        catalog={catalogOf([...previews, generated])}
        ftpWatts={250}
        onOpen={onOpen}
        onFtp={vi.fn()}
      />,
    );
    fireEvent.click(screen.getByRole("button", { name: en.generated.mine }));
    expect(cards()).toEqual(["Mine"]);
    rerender(
      <LibraryScreen
        catalog={catalogOf(previews)}
        ftpWatts={250}
        onOpen={onOpen}
        onFtp={vi.fn()}
      />,
    );
    expect(screen.queryByRole("button", { name: en.generated.mine })).toBeNull();
    expect(cards()).toHaveLength(3);
    fireEvent.click(
      screen
        .getAllByRole("button")
        .find((b) => b.getAttribute("aria-label")?.startsWith("Umbral"))!,
    );
    expect(onOpen).toHaveBeenCalledWith(versionIdOf(1));
  });
});
