import type { Issue, Result } from "@corvanta/domain";

export const FIT_ISSUE_CODES = Object.freeze([
  "type",
  "range",
  "order",
  "state",
  "timer-stopped",
  "record-outside-timer",
  "checksum",
  "integrity",
  "consistency",
  "privacy",
  "sdk",
] as const);

export type FitIssueCode = (typeof FIT_ISSUE_CODES)[number];

export type FitIssue = Issue<FitIssueCode>;

export type FitResult<T> = Result<T, FitIssue>;

export function fitOk<T>(value: T): FitResult<T> {
  return Object.freeze({ ok: true as const, value });
}

export function fitFail<T = never>(
  path: string,
  code: FitIssueCode,
  message: string,
): FitResult<T> {
  return Object.freeze({
    ok: false as const,
    issues: Object.freeze([Object.freeze({ path, code, message })]),
  });
}
