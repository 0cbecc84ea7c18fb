export type IssueCode =
  | "type"
  | "missing"
  | "unexpected-key"
  | "format"
  | "range"
  | "non-finite"
  | "unknown-status"
  | "unknown-version"
  | "ownership"
  | "truncated"
  | "reserved"
  | "state";

export interface Issue<C extends string> {
  readonly path: string;
  readonly code: C;
  readonly message: string;
}

export type ValidationIssue = Issue<IssueCode>;

export type Result<T, I = ValidationIssue> =
  { readonly ok: true; readonly value: T } | { readonly ok: false; readonly issues: readonly I[] };

export function ok<T>(value: T): Result<T> {
  return Object.freeze({ ok: true as const, value });
}

export function err<T = never>(issues: readonly ValidationIssue[]): Result<T> {
  return Object.freeze({ ok: false as const, issues: Object.freeze([...issues]) });
}

export function issue(path: string, code: IssueCode, message: string): ValidationIssue {
  return Object.freeze({ path, code, message });
}

export function collect<T>(results: readonly Result<T>[]): Result<readonly T[]> {
  const values: T[] = [];
  const issues: ValidationIssue[] = [];
  for (const result of results) {
    if (result.ok) values.push(result.value);
    else issues.push(...result.issues);
  }
  return issues.length > 0 ? err(issues) : ok(Object.freeze(values));
}

export function assertNever(value: never): never {
  throw new Error(`Unexpected value: ${JSON.stringify(value)}`);
}
