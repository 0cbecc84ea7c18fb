import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  ScreenFocusProvider,
  useDeleteRunner,
  useFocusCount,
  useKeyedLoad,
  useLastSettled,
} from "./hooks";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const after = <T,>(ms: number, value: T, fail = false) =>
  new Promise<T>((resolve, reject) =>
    setTimeout(() => (fail ? reject(new Error("load")) : resolve(value)), ms),
  );

type Loads = Record<string, { ms: number; fail?: boolean }>;

function Loader({ id, loads }: { id: string; loads: Loads }) {
  const { state, retry } = useKeyedLoad(
    () => after(loads[id]?.ms ?? 0, `loaded ${id}`, loads[id]?.fail),
    id,
    "fallback",
  );
  return (
    <button type="button" onClick={retry}>
      {state ?? "pending"}
    </button>
  );
}

describe("useKeyedLoad", () => {
  it("shows the current key's result, drops late ones and falls back on rejection", async () => {
    const loads: Loads = { a: { ms: 100 }, b: { ms: 10, fail: true } };
    const view = render(<Loader id="a" loads={loads} />);
    expect(screen.getByRole("button").textContent).toBe("pending");
    view.rerender(<Loader id="b" loads={loads} />);
    await act(() => vi.advanceTimersByTimeAsync(10));
    expect(screen.getByRole("button").textContent).toBe("fallback");
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(screen.getByRole("button").textContent).toBe("fallback");
    loads.b = { ms: 5 };
    act(() => screen.getByRole("button").click());
    expect(screen.getByRole("button").textContent).toBe("pending");
    await act(() => vi.advanceTimersByTimeAsync(5));
    expect(screen.getByRole("button").textContent).toBe("loaded b");
  });
});

function Counter() {
  return <p>{useFocusCount()}</p>;
}

describe("useFocusCount", () => {
  it("counts each time the screen gains focus", () => {
    const view = render(
      <ScreenFocusProvider focused>
        <Counter />
      </ScreenFocusProvider>,
    );
    expect(view.container.textContent).toBe("1");
    for (const focused of [false, true, true, false, true]) {
      view.rerender(
        <ScreenFocusProvider focused={focused}>
          <Counter />
        </ScreenFocusProvider>,
      );
    }
    expect(view.container.textContent).toBe("3");
  });
});

function Deleter({ run }: { run: () => Promise<string> }) {
  const [state, runner] = useDeleteRunner();
  return (
    <div>
      <p>{`${state.phase} ${state.failed}`}</p>
      <button type="button" onClick={() => runner.request()}>
        request
      </button>
      <button type="button" onClick={() => void runner.confirm(run, () => undefined)}>
        confirm
      </button>
    </div>
  );
}

describe("useDeleteRunner", () => {
  it("reports its phases and stops reporting after unmount", async () => {
    const run = vi.fn(() => after(20, "failed"));
    const view = render(<Deleter run={run} />);
    act(() => screen.getByText("request").click());
    act(() => screen.getByText("confirm").click());
    expect(screen.getByRole("paragraph").textContent).toBe("deleting false");
    await act(() => vi.advanceTimersByTimeAsync(20));
    expect(screen.getByRole("paragraph").textContent).toBe("idle true");
    act(() => screen.getByText("request").click());
    act(() => screen.getByText("confirm").click());
    view.unmount();
    await vi.advanceTimersByTimeAsync(20);
    expect(run).toHaveBeenCalledTimes(2);
  });
});

describe("useLastSettled", () => {
  function Kept({ state, owner }: { state: string | null; owner: string | null }) {
    return <p>{useLastSettled(state, owner) ?? "loading"}</p>;
  }

  it("keeps the last state through a reload of the same owner, never across owners", () => {
    const view = render(<Kept state={null} owner="a" />);
    expect(screen.getByText("loading")).toBeTruthy();
    view.rerender(<Kept state="list a" owner="a" />);
    view.rerender(<Kept state={null} owner="a" />);
    expect(screen.getByText("list a")).toBeTruthy();
    view.rerender(<Kept state={null} owner="b" />);
    expect(screen.getByText("loading")).toBeTruthy();
    view.rerender(<Kept state="list b" owner="b" />);
    expect(screen.getByText("list b")).toBeTruthy();
  });
});
