import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { getMemoizedCatalog, replaceCatalogIndexForTesting, useCatalog } from "./catalog";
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
});
