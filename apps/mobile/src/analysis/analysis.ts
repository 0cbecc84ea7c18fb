import { isPlainRecord, type InterfaceLocale } from "@corvanta/domain";
import type { BoundSession } from "../auth";
import type { ReviewSummary } from "../finalizer/review";
import { GENERATION_TIMEOUT_MS, type CallFunction } from "../generated/calls";
import { ANALYSIS_NOTICE_VERSION } from "../generated/notices";
import type { Partition } from "../rider/partition";

const MAX_INTERVALS = 24;
const MAX_TEXT_LENGTH = 500;

/** The ride summary sent for an analysis: no notes, no history. */
export interface AnalysisInput {
  readonly noticeVersion: typeof ANALYSIS_NOTICE_VERSION;
  readonly locale: InterfaceLocale;
  readonly active: number;
  readonly valid: number;
  readonly matched: number;
  readonly intervals: readonly {
    readonly target: number | null;
    readonly watts: number | null;
    readonly rpm: number | null;
  }[];
}

/** The four texts of an analysis. */
export interface AnalysisTexts {
  readonly headline: string;
  readonly strength: string;
  readonly review: string;
  readonly next: string;
}

/** Why an analysis gave no texts. */
export type AnalysisFailure = "budget" | "not_enabled" | "limit" | "unavailable";

export type AnalysisResult =
  | { readonly ok: true; readonly texts: AnalysisTexts }
  | { readonly ok: false; readonly failure: AnalysisFailure };

/** The analysis body of a ride: its first 24 intervals with active seconds. */
export function analysisInput(
  summary: ReviewSummary,
  activeSeconds: number,
  locale: InterfaceLocale,
): AnalysisInput {
  return {
    noticeVersion: ANALYSIS_NOTICE_VERSION,
    locale,
    active: activeSeconds,
    valid: summary.valid,
    matched: summary.matched,
    intervals: summary.intervals
      .filter((interval) => interval.active > 0)
      .slice(0, MAX_INTERVALS)
      .map(({ target, watts, rpm }) => ({ target, watts, rpm })),
  };
}

const TEXT_KEYS = ["headline", "strength", "review", "next"] as const;

function textsOf(data: unknown): AnalysisTexts | null {
  if (!isPlainRecord(data)) return null;
  const texts: Partial<Record<(typeof TEXT_KEYS)[number], string>> = {};
  for (const key of TEXT_KEYS) {
    const value = data[key];
    if (typeof value !== "string") return null;
    const text = value.trim();
    if (text === "" || text.length > MAX_TEXT_LENGTH) return null;
    texts[key] = text;
  }
  return texts as AnalysisTexts;
}

export interface InterpretRequest {
  readonly call: CallFunction;
  readonly partition: Pick<Partition, "account">;
  readonly session: BoundSession;
  readonly input: AnalysisInput;
  readonly signal?: AbortSignal;
}

const unavailable: AnalysisResult = Object.freeze({ ok: false, failure: "unavailable" });

/** Asks for an analysis of the ride, once, for the partition's own bound account. */
export async function interpret({
  call,
  partition,
  session,
  input,
  signal,
}: InterpretRequest): Promise<AnalysisResult> {
  const gone = () => signal?.aborted === true || !session.isCurrent();
  if (input.valid < 1 || gone()) return unavailable;
  const account = await partition.account.read();
  if (!account.ok || account.value?.accountId !== session.accountId) return unavailable;
  const reply = await call("generate-workout/analyze-ride", input, {
    signal,
    timeoutMs: GENERATION_TIMEOUT_MS,
  });
  if (gone()) return unavailable;
  if (!reply.ok) {
    if (reply.code === "budget_exhausted") return { ok: false, failure: "budget" };
    if (reply.status === 403) return { ok: false, failure: "not_enabled" };
    if (reply.status === 429) return { ok: false, failure: "limit" };
    return unavailable;
  }
  const texts = textsOf(reply.data);
  return texts === null ? unavailable : { ok: true, texts };
}
