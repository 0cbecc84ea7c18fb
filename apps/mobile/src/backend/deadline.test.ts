// @vitest-environment node
import { describe, expect, it } from "vitest";
import { FunctionsFetchError, FunctionsHttpError } from "@supabase/supabase-js";
import { createVirtualTime } from "@corvanta/test-support";
import { blobBytes, fieldOf, functionAnswer } from "./answers";
import { settleWithin, TIMED_OUT, withinCallDeadline } from "./deadline";

const never = <T>() => new Promise<T>(() => undefined);

describe("settleWithin", () => {
  it("answers the value, the time-out marker or the rejection, and leaves no timer behind", async () => {
    const time = createVirtualTime();
    expect(await settleWithin(Promise.resolve(4), 100, time.timers)).toBe(4);
    await expect(settleWithin(Promise.reject(new Error("no")), 100, time.timers)).rejects.toThrow("no");
    expect(time.pending()).toBe(0);
    const slow = settleWithin(never<number>(), 100, time.timers);
    await time.advance(99);
    expect(time.pending()).toBe(1);
    await time.advance(1);
    expect(await slow).toBe(TIMED_OUT);
    expect(time.pending()).toBe(0);
  });
});

describe("withinCallDeadline", () => {
  it("gives fn's value in time", async () => {
    const time = createVirtualTime();
    expect(await withinCallDeadline(undefined, 50, "late", async () => "done", time.timers)).toBe("done");
    expect(time.pending()).toBe(0);
  });

  it.each([
    ["the deadline passes", async (_outer: AbortController, time: ReturnType<typeof createVirtualTime>) => time.advance(50)],
    ["the outer signal aborts", async (outer: AbortController) => outer.abort()],
  ])("answers the fallback and aborts fn's signal when %s", async (_name, trigger) => {
    const time = createVirtualTime();
    const outer = new AbortController();
    let inner: AbortSignal | undefined;
    const pending = withinCallDeadline(outer.signal, 50, "fallback", (signal) => {
      inner = signal;
      return never<string>();
    }, time.timers);
    await time.settle();
    await trigger(outer, time);
    expect(await pending).toBe("fallback");
    expect(inner?.aborted).toBe(true);
    expect(time.pending()).toBe(0);
  });

  it("answers the fallback at once for an outer signal already aborted, and for a rejecting fn", async () => {
    const time = createVirtualTime();
    const outer = new AbortController();
    outer.abort();
    let called = false;
    expect(await withinCallDeadline(outer.signal, 50, 0, async () => ((called = true), 1), time.timers)).toBe(0);
    expect(called).toBe(false);
    expect(await withinCallDeadline(undefined, 50, 0, () => Promise.reject(new Error("x")), time.timers)).toBe(0);
    expect(time.pending()).toBe(0);
  });
});

describe("backend answers", () => {
  it.each([
    ["an HTTP error with a code", new FunctionsHttpError(Response.json({ error: { code: "forbidden" } }, { status: 403 })), { status: 403, code: "forbidden" }],
    ["an HTTP error without JSON", new FunctionsHttpError(new Response("oops", { status: 502 })), { status: 502, code: null }],
    ["a code that is not text", new FunctionsHttpError(Response.json({ error: { code: 5 } }, { status: 400 })), { status: 400, code: null }],
    ["a fetch failure", new FunctionsFetchError(new TypeError("Network request failed")), { status: 0, code: null }],
    ["not an error", "text", { status: 0, code: null }],
  ])("functionAnswer of %s", async (_name, error, expected) => {
    expect(await functionAnswer(error)).toEqual(expected);
  });

  it("fieldOf reads only objects", () => {
    expect([fieldOf({ a: 1 }, "a"), fieldOf(null, "a"), fieldOf("a", "length"), fieldOf([7], "0")]).toEqual([1, undefined, undefined, 7]);
  });

  it("blobBytes reads a blob, or a data URL when the blob has no arrayBuffer", async () => {
    expect(Array.from(await blobBytes(new Blob([new Uint8Array([1, 2, 3])])))).toEqual([1, 2, 3]);
    class Reader {
      onload: (() => void) | null = null;
      onerror: (() => void) | null = null;
      result: unknown = null;
      readAsDataURL(blob: { text: string }): void {
        this.result = blob.text;
        queueMicrotask(() => (blob.text === "fail" ? this.onerror?.() : this.onload?.()));
      }
    }
    const global = globalThis as { FileReader?: unknown };
    const saved = global.FileReader;
    global.FileReader = Reader;
    try {
      expect(Array.from(await blobBytes({ text: "data:application/octet-stream;base64,AAH/" } as never))).toEqual([0, 1, 255]);
      await expect(blobBytes({ text: "fail" } as never)).rejects.toThrow("Unreadable download");
    } finally {
      global.FileReader = saved;
    }
  });
});
