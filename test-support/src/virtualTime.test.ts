import { describe, expect, it } from "vitest";
import { createVirtualTime } from "./virtualTime";

describe("createVirtualTime", () => {
  it("runs due timers in due order, ties by creation, and settles promises between them", async () => {
    const time = createVirtualTime();
    const seen: string[] = [];
    time.timers.setTimeout(() => seen.push("b@20"), 20);
    time.timers.setTimeout(() => {
      seen.push("a@10");
      void Promise.resolve().then(() => time.timers.setTimeout(() => seen.push("c@15"), 5));
    }, 10);
    time.timers.setTimeout(() => seen.push("d@20"), 20);
    await time.advance(19);
    expect(seen).toEqual(["a@10", "c@15"]);
    expect(time.now()).toBe(19);
    await time.advance(1);
    expect(seen).toEqual(["a@10", "c@15", "b@20", "d@20"]);
  });

  it("repeats intervals until cleared and ignores foreign handles", async () => {
    const time = createVirtualTime({ wallStartMs: 1_000_000 });
    let ticks = 0;
    const handle = time.timers.setInterval(() => ticks++, 250);
    time.timers.clearTimeout(42);
    time.timers.clearTimeout({ virtualTimer: "x" });
    await time.advance(1000);
    expect(ticks).toBe(4);
    time.timers.clearInterval(handle);
    await time.advance(1000);
    expect(ticks).toBe(4);
    expect(time.wallNow()).toBe(1_002_000);
    expect(time.pending()).toBe(0);
  });
});
