import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { IDLE_DELETE, createDeleteRunner, createShareRunner, type DeleteState } from "./runners";

const later = <T>(ms: number, value: T, fail = false) =>
  new Promise<T>((resolve, reject) =>
    setTimeout(() => (fail ? reject(new Error("x")) : resolve(value)), ms),
  );

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

function deleteFixture() {
  const states: DeleteState[] = [];
  const runner = createDeleteRunner((state) => states.push(state));
  return { states, runner };
}

describe("delete runner", () => {
  it("asks, then deletes once and stays deleting for the caller to leave", async () => {
    const { states, runner } = deleteFixture();
    const run = vi.fn(() => later(100, "deleted"));
    const done = vi.fn();
    runner.confirm(run, done);
    expect(run).not.toHaveBeenCalled();
    runner.request();
    const first = runner.confirm(run, done);
    const second = runner.confirm(run, done);
    await vi.advanceTimersByTimeAsync(100);
    await Promise.all([first, second]);
    expect(run).toHaveBeenCalledTimes(1);
    expect(done).toHaveBeenCalledWith("deleted");
    expect(states).toEqual([
      { phase: "confirming", failed: false },
      { phase: "deleting", failed: false },
    ]);
  });

  it.each([
    ["resolves to failed", () => later(50, "failed")],
    ["rejects", () => later(50, "x", true)],
  ])("returns to idle with failed set when the run %s", async (_name, run) => {
    const { states, runner } = deleteFixture();
    const done = vi.fn();
    const failed = vi.fn();
    runner.request();
    const confirming = runner.confirm(run, done, failed);
    await vi.advanceTimersByTimeAsync(50);
    await confirming;
    expect(states.at(-1)).toEqual({ phase: "idle", failed: true });
    expect(done).not.toHaveBeenCalled();
    expect(failed).toHaveBeenCalledTimes(1);
    runner.request();
    expect(states.at(-1)).toEqual({ phase: "confirming", failed: false });
  });

  it("cancels only a confirmation", () => {
    const { states, runner } = deleteFixture();
    runner.cancel();
    runner.request();
    runner.cancel();
    expect(states).toEqual([{ phase: "confirming", failed: false }, IDLE_DELETE]);
  });

  it("neither reports nor calls back while detached", async () => {
    const { states, runner } = deleteFixture();
    const done = vi.fn();
    runner.request();
    const confirming = runner.confirm(() => later(10, "ok"), done);
    runner.detach();
    await vi.advanceTimersByTimeAsync(10);
    await confirming;
    expect(done).not.toHaveBeenCalled();
    expect(states).toHaveLength(2);
  });
});

describe("share runner", () => {
  it("runs one share at a time and reports whether it threw", async () => {
    const reports: unknown[] = [];
    let fail = false;
    const share = vi.fn((a: string, b: number) => later(30, `${a}${b}`, fail));
    const run = createShareRunner({ share }, (state) => reports.push(state));
    const first = run("ride", 1);
    await run("ride", 2);
    expect(share).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(30);
    await first;
    fail = true;
    const second = run("ride", 3);
    await vi.advanceTimersByTimeAsync(30);
    await second;
    expect(share.mock.calls).toEqual([
      ["ride", 1],
      ["ride", 3],
    ]);
    expect(reports).toEqual([
      { sharing: true, failed: false },
      { sharing: false, failed: false },
      { sharing: true, failed: false },
      { sharing: false, failed: true },
    ]);
  });
});
