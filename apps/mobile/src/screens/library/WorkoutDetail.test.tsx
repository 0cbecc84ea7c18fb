import { contentFromRows } from "@corvanta/domain";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import type { CatalogSource, WorkoutDetail } from "../../catalog/index";
import { en } from "../../strings/en";
import { setInterfaceLocaleProvider } from "../../strings/index";
import { versionIdOf } from "../testing";
import { WorkoutDetailScreen, type WorkoutDetailScreenProps } from "./WorkoutDetail";

beforeAll(() => setInterfaceLocaleProvider(() => "en"));
afterEach(cleanup);

const id = versionIdOf(5);
const detail: WorkoutDetail = {
  version: { id },
  preview: {
    name: "<i>Tempo</i> blocks",
    description: "First paragraph.\n\nSecond paragraph.",
    durationSeconds: 600,
    plannedTss: 20,
    plannedIntensityFactor: 0.8,
  } as WorkoutDetail["preview"],
  zoneFocus: 3,
  content: contentFromRows(id, [
    [300, 60],
    [300, 85],
  ]),
  isGenerated: true,
};

function sourceWith(change: Partial<CatalogSource>): CatalogSource {
  return {
    getVersion: () => null,
    loadVersion: async () => null,
    ...change,
  } as unknown as CatalogSource;
}

const props = (change: Partial<WorkoutDetailScreenProps>): WorkoutDetailScreenProps => ({
  source: sourceWith({}),
  catalogLoading: false,
  versionId: id,
  saved: false,
  ftpWatts: 250,
  onStart: vi.fn(),
  onFtp: vi.fn(),
  onRemoved: vi.fn(),
  ...change,
});

describe("workout detail", () => {
  it("renders names as text, paragraphs apart, and prepares the ride", () => {
    const shown = props({ source: sourceWith({ getVersion: () => detail }) });
    render(<WorkoutDetailScreen {...shown} />);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("<i>Tempo</i> blocks");
    expect(screen.getByText("Second paragraph.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: en.start }));
    expect(shown.onStart).toHaveBeenCalledWith(id);
  });

  it.each<[string, Partial<CatalogSource>, string]>([
    [
      "a failed download offers a retry",
      { loadVersion: () => Promise.reject(new Error("offline")) },
      en.downloadSessionFailed,
    ],
    ["an unknown version", { loadVersion: async () => null }, en.workoutUnavailable],
  ])("%s", async (_, change, text) => {
    render(<WorkoutDetailScreen {...props({ source: sourceWith(change) })} />);
    expect(screen.getByText(en.loadingSession)).toBeTruthy();
    expect(await screen.findByText(text)).toBeTruthy();
  });

  it("retries a failed download with a new attempt", async () => {
    const loadVersion = vi
      .fn()
      .mockRejectedValueOnce(new Error("offline"))
      .mockResolvedValueOnce(detail);
    render(<WorkoutDetailScreen {...props({ source: sourceWith({ loadVersion }) })} />);
    fireEvent.click(await screen.findByRole("button", { name: en.settings.retry }));
    expect(await screen.findByRole("heading", { level: 1 })).toBeTruthy();
    expect(loadVersion).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["removed", async () => true, 1, null],
    ["refused", async () => false, 0, en.generated.deleteFailed],
  ])("asks before removing a generated workout: %s", async (_, remove, removed, notice) => {
    const shown = props({ source: sourceWith({ getVersion: () => detail }), remove });
    render(<WorkoutDetailScreen {...shown} />);
    fireEvent.click(screen.getByRole("button", { name: en.generated.delete }));
    expect(screen.getByText(en.generated.deleteQuestion)).toBeTruthy();
    await act(async () =>
      fireEvent.click(screen.getByRole("button", { name: en.generated.deleteConfirm })),
    );
    expect(vi.mocked(shown.onRemoved).mock.calls.length).toBe(removed);
    expect(screen.queryByRole("alert")?.textContent ?? null).toBe(notice);
  });
});
