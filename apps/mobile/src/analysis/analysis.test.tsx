import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { BoundSession } from "../auth";
import type { ReviewStats, ReviewSummary } from "../finalizer/review";
import type { CallFunction, FunctionReply } from "../generated/calls";
import { notifyInterfaceLocaleChanged, setInterfaceLocaleProvider } from "../strings/index";
import { analysisInput, interpret, type AnalysisInput, type AnalysisResult } from "./analysis";
import { AnalysisRequest, type AnalysisRequestPorts } from "./AnalysisRequest";

const ACCOUNT = "0194a000-0000-7000-8000-00000000a001";

const stats = (active: number, target: number): ReviewStats => ({
  start: 0,
  duration: 60,
  active,
  valid: active,
  matched: active,
  target,
  watts: target + 1,
  rpm: 90,
  bpm: 140,
});
const summaryOf = (intervals: readonly ReviewStats[], valid = 600): ReviewSummary => ({
  intervals,
  trace: [],
  best: [],
  changes: [],
  zones: [],
  drift: null,
  valid,
  matched: 500,
});

describe("analysisInput", () => {
  it("sends the first 24 intervals with active seconds, only their averages", () => {
    const intervals = Array.from({ length: 30 }, (_, i) => stats(i % 3 === 0 ? 0 : 60, 100 + i));
    const input = analysisInput(summaryOf(intervals), 1_200, "en");
    expect(input).toMatchObject({
      noticeVersion: "ride-analysis-v1",
      locale: "en",
      active: 1_200,
      valid: 600,
      matched: 500,
    });
    expect(input.intervals.length).toBe(20);
    expect(input.intervals[0]).toEqual({ target: 101, watts: 102, rpm: 90 });
    const twentyFour = analysisInput(
      summaryOf(Array.from({ length: 30 }, (_, i) => stats(60, i))),
      1,
      "es-MX",
    );
    expect(twentyFour.intervals.map((i) => i.target)).toEqual(
      Array.from({ length: 24 }, (_, i) => i),
    );
  });
});

const TEXTS = { headline: "Strong", strength: "Even pacing", review: "Held targets", next: "Rest" };

function setUp(reply: FunctionReply, { account = ACCOUNT, current = true } = {}) {
  const calls: { name: string; body: unknown; timeoutMs: number }[] = [];
  const call: CallFunction = (name, body, { timeoutMs }) => {
    calls.push({ name, body, timeoutMs });
    return Promise.resolve(reply);
  };
  let live = current;
  const session: BoundSession = {
    accountId: ACCOUNT,
    client: null as never,
    isCurrent: () => live,
  };
  const partition = {
    account: {
      read: () =>
        Promise.resolve({
          ok: true as const,
          value: account === "" ? null : { accountId: account, boundAt: "2026-01-01T00:00:00Z" },
        }),
      bind: () => Promise.reject(new Error("unused")),
    },
  };
  const input: AnalysisInput = analysisInput(summaryOf([stats(60, 100)]), 600, "en");
  return { calls, call, session, partition, input, end: () => (live = false) };
}
const error = (status: number, code: string | null = null): FunctionReply => ({
  ok: false,
  status,
  code,
  retryAfter: null,
});

describe("interpret", () => {
  it("sends the input once and answers the trimmed texts", async () => {
    const s = setUp({ ok: true, data: { ...TEXTS, headline: "  Strong " } });
    expect(await interpret(s)).toEqual({ ok: true, texts: TEXTS });
    expect(s.calls).toEqual([
      { name: "generate-workout/analyze-ride", body: s.input, timeoutMs: 125_000 },
    ]);
  });

  it.each([
    ["budget_exhausted on any status", error(402, "budget_exhausted"), "budget"],
    ["403", error(403), "not_enabled"],
    ["429", error(429, "rate_limited"), "limit"],
    ["no answer", error(0), "unavailable"],
    ["500", error(500), "unavailable"],
    ["an answer that is no object", { ok: true, data: "texts" }, "unavailable"],
    ["a blank text", { ok: true, data: { ...TEXTS, next: "  " } }, "unavailable"],
    [
      "a text over 500 characters",
      { ok: true, data: { ...TEXTS, review: "r".repeat(501) } },
      "unavailable",
    ],
    [
      "a missing text",
      { ok: true, data: { headline: "a", strength: "b", review: "c" } },
      "unavailable",
    ],
  ] as const)("maps %s to %s", async (_, reply, failure) => {
    expect(await interpret(setUp(reply))).toEqual({ ok: false, failure });
  });

  it.each([
    [
      "no valid seconds",
      (s: ReturnType<typeof setUp>) => ({ ...s, input: { ...s.input, valid: 0 } }),
    ],
    ["a session no longer current", (s: ReturnType<typeof setUp>) => (s.end(), s)],
    ["an aborted signal", (s: ReturnType<typeof setUp>) => ({ ...s, signal: AbortSignal.abort() })],
    [
      "a partition of another account",
      () => setUp({ ok: true, data: TEXTS }, { account: "0194a000-0000-7000-8000-00000000b002" }),
    ],
    ["an unbound partition", () => setUp({ ok: true, data: TEXTS }, { account: "" })],
  ])("answers unavailable without a call for %s", async (_, change) => {
    const s = change(setUp({ ok: true, data: TEXTS }));
    expect(await interpret(s)).toEqual({ ok: false, failure: "unavailable" });
    expect(s.calls).toEqual([]);
  });

  it("drops an answer that arrives after the session ended", async () => {
    const s = setUp({ ok: true, data: TEXTS });
    const call: CallFunction = async (...args) => {
      const reply = await s.call(...args);
      s.end();
      return reply;
    };
    expect(await interpret({ ...s, call })).toEqual({ ok: false, failure: "unavailable" });
  });
});

describe("AnalysisRequest", () => {
  beforeEach(() => {
    setInterfaceLocaleProvider(() => "en");
    notifyInterfaceLocaleChanged();
  });
  afterEach(() => {
    cleanup();
    setInterfaceLocaleProvider(() => "es-MX");
  });

  const SESSION = { accountId: ACCOUNT, client: null as never, isCurrent: () => true };
  function ports(overrides: Partial<AnalysisRequestPorts> = {}): AnalysisRequestPorts {
    return {
      session: () => SESSION,
      checkAccess: vi.fn(() => Promise.resolve(true)),
      interpret: vi.fn(() => Promise.resolve<AnalysisResult>({ ok: true, texts: TEXTS })),
      confirm: vi.fn(() => Promise.resolve(true)),
      ...overrides,
    };
  }
  const press = async () => {
    await act(async () =>
      fireEvent.click(screen.getByRole("button", { name: "Analyze with Claude" })),
    );
  };

  it("checks access, asks with the notice, sends once and shows the texts", async () => {
    const p = ports();
    render(<AnalysisRequest summary={summaryOf([stats(60, 100)])} activeSeconds={600} ports={p} />);
    await press();
    expect(p.confirm).toHaveBeenCalledWith(
      expect.objectContaining({
        title: "Share this summary?",
        cancel: "Cancel",
        accept: "Send once",
      }),
    );
    expect(p.interpret).toHaveBeenCalledOnce();
    for (const text of Object.values(TEXTS)) expect(screen.getByText(text)).toBeTruthy();
  });

  it.each([
    ["without a session", { session: () => null }, "Sign in to request an analysis."],
    [
      "when access is off",
      { checkAccess: () => Promise.resolve(false) },
      "Analysis is not enabled for your account.",
    ],
    [
      "when access is unknown",
      { checkAccess: () => Promise.resolve(null) },
      "Could not check access. Your summary is still available.",
    ],
    [
      "on a limit",
      { interpret: () => Promise.resolve<AnalysisResult>({ ok: false, failure: "limit" }) },
      "Daily limit reached. Try tomorrow.",
    ],
    [
      "on a budget",
      { interpret: () => Promise.resolve<AnalysisResult>({ ok: false, failure: "budget" }) },
      "Allowance reached or insufficient budget. Check More → Usage center.",
    ],
  ])("says so %s", async (_, overrides, text) => {
    render(
      <AnalysisRequest
        summary={summaryOf([stats(60, 100)])}
        activeSeconds={600}
        ports={ports(overrides)}
      />,
    );
    await press();
    expect(screen.getByText(text)).toBeTruthy();
  });

  it("sends nothing when the alert is cancelled", async () => {
    const p = ports({ confirm: () => Promise.resolve(false) });
    render(<AnalysisRequest summary={summaryOf([stats(60, 100)])} activeSeconds={600} ports={p} />);
    await press();
    expect(p.interpret).not.toHaveBeenCalled();
  });

  it("is disabled without valid seconds", () => {
    render(<AnalysisRequest summary={summaryOf([], 0)} activeSeconds={600} ports={ports()} />);
    expect(
      screen.getByRole("button", { name: "Analyze with Claude" }).getAttribute("aria-disabled"),
    ).toBe("true");
  });

  it("runs one request at a time and aborts it when the screen goes", async () => {
    let signal: AbortSignal | null = null;
    const p = ports({
      interpret: vi.fn((_s: BoundSession, _i: AnalysisInput, given: AbortSignal) => {
        signal = given;
        return new Promise<AnalysisResult>(() => undefined);
      }),
    });
    const view = render(
      <AnalysisRequest summary={summaryOf([stats(60, 100)])} activeSeconds={600} ports={p} />,
    );
    await press();
    const busy = screen.getByRole("button", { name: "Analyzing…" });
    expect(busy.getAttribute("aria-disabled")).toBe("true");
    await act(async () => fireEvent.click(busy));
    expect(p.interpret).toHaveBeenCalledOnce();
    view.unmount();
    expect(signal!.aborted).toBe(true);
  });
});
