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

export interface FitIssue {
  readonly path: string;
  readonly code: FitIssueCode;
  readonly message: string;
}

export type FitResult<T> =
  | { readonly ok: true; readonly value: T }
  | { readonly ok: false; readonly issues: readonly FitIssue[] };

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
