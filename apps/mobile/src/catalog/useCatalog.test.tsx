import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { buildGeneratedWorkout } from "../generated/builder";
import { sampleDesign, testSha256, workoutId } from "../generated/testing";
import {
  getMemoizedCatalog,
  replaceCatalogIndexForTesting,
  setGeneratedCatalogView,
  useCatalog,
} from "./catalog";
import type { ComposableWorkout, GeneratedCatalogView } from "./compose";
import { indexModule, smallIndex } from "./testing";

afterEach(() => vi.useRealTimers());

describe("useCatalog", () => {
  it("draws loading first and decodes after a zero-delay timer", async () => {
    vi.useFakeTimers();
    replaceCatalogIndexForTesting(indexModule(smallIndex()));
    const { result } = renderHook(() => useCatalog());
    expect(result.current).toEqual({ kind: "loading" });
    expect(getMemoizedCatalog()).toBeUndefined();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(result.current.kind).toBe("ready");
    const second = renderHook(() => useCatalog());
    expect(second.result.current).toBe(result.current);
  });

  it("decodes nothing when unmounted before the timer fires", async () => {
    vi.useFakeTimers();
    replaceCatalogIndexForTesting(indexModule(smallIndex()));
    const { unmount } = renderHook(() => useCatalog());
    unmount();
    await vi.advanceTimersByTimeAsync(10);
    expect(getMemoizedCatalog()).toBeUndefined();
  });

  it("follows the generated workouts as they change", async () => {
    vi.useFakeTimers();
    replaceCatalogIndexForTesting(indexModule(smallIndex()));
    const built = buildGeneratedWorkout(sampleDesign(), { id: workoutId(1), sha256: testSha256 });
    if (!built.ok) throw new Error("fixture does not build");
    const stored: ComposableWorkout = {
      ...built.value,
      createdAt: "2026-12-27T12:00:00.000Z",
      hiddenAt: null,
      state: "pending",
    };
    let snapshot: GeneratedCatalogView = { status: "ready", workouts: [] };
    const listeners = new Set<() => void>();
    setGeneratedCatalogView({
      getSnapshot: () => snapshot,
      subscribe: (listener) => {
        listeners.add(listener);
        return () => listeners.delete(listener);
      },
    });
    const change = (next: GeneratedCatalogView) => {
      snapshot = next;
      for (const listener of listeners) listener();
    };
    const { result } = renderHook(() => useCatalog());
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    const first = () =>
      result.current.kind === "ready" ? result.current.source.listPreviews()[0]?.versionId : null;
    expect(first()).not.toBe(stored.id);
    act(() => change({ status: "ready", workouts: [stored] }));
    expect(first()).toBe(stored.id);
    act(() => change({ status: "loading", workouts: [] }));
    expect(result.current.kind).toBe("loading");
  });
});
