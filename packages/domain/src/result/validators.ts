import {
  collect,
  err,
  issue,
  ok,
  type IssueCode,
  type Result,
  type ValidationIssue,
} from "./result";

export type Validator<T> = (value: unknown, path: string) => Result<T>;

export function atRoot<T>(validator: Validator<T>): (value: unknown) => Result<T> {
  return (value) => validator(value, "$");
}

const IDENTIFIER = /^[A-Za-z_][A-Za-z0-9_]*$/;

export function keyPath(path: string, key: string | number): string {
  if (typeof key === "number") return `${path}[${key}]`;
  if (IDENTIFIER.test(key)) return `${path}.${key}`;
  return `${path}['${key.replace(/[\\']/g, (c) => `\\${c}`)}']`;
}

export function isUnknownArray(value: unknown): value is readonly unknown[] {
  return Array.isArray(value);
}

function fail<T>(path: string, code: IssueCode, message: string): Result<T> {
  return err([issue(path, code, message)]);
}

/** Extends a validator with a check that runs only when the base accepted the value. */
export function refined<T>(
  validator: Validator<T>,
  check: (value: T, path: string) => readonly ValidationIssue[],
): Validator<T> {
  return (value, path) => {
    const result = validator(value, path);
    if (!result.ok) return result;
    const issues = check(result.value, path);
    return issues.length > 0 ? err(issues) : result;
  };
}

/** Extends a validator with one predicate, reported as a single issue at the value's path. */
export function narrowed<T>(
  validator: Validator<T>,
  accepts: (value: T) => boolean,
  code: IssueCode,
  message: string,
): Validator<T> {
  return refined(validator, (value, path) => (accepts(value) ? [] : [issue(path, code, message)]));
}

export const string: Validator<string> = (value, path) =>
  typeof value === "string" ? ok(value) : fail(path, "type", "expected a string");

export const nonEmptyString = narrowed(
  string,
  (v) => v.length > 0,
  "format",
  "expected a non-empty string",
);

export const number: Validator<number> = (value, path) => {
  if (typeof value !== "number") return fail(path, "type", "expected a number");
  if (!Number.isFinite(value)) return fail(path, "non-finite", "expected a finite number");
  return ok(value);
};

export const integer = narrowed(number, Number.isInteger, "type", "expected an integer");
export const positiveInteger = narrowed(
  integer,
  (v) => v > 0,
  "range",
  "expected a positive integer",
);
export const nonNegativeInteger = narrowed(
  integer,
  (v) => v >= 0,
  "range",
  "expected a non-negative integer",
);
export const nonNegativeNumber = narrowed(
  number,
  (v) => v >= 0,
  "range",
  "expected a non-negative number",
);

export const boolean: Validator<boolean> = (value, path) =>
  typeof value === "boolean" ? ok(value) : fail(path, "type", "expected a boolean");

export function literalUnion<const V extends readonly string[]>(
  values: V,
  code: IssueCode,
): Validator<V[number]> {
  const message = `expected one of: ${values.join(", ")}`;
  return (value, path) =>
    typeof value === "string" && values.includes(value)
      ? ok(value as V[number])
      : fail(path, code, message);
}

export function nullableOf<T>(validator: Validator<T>): Validator<T | null> {
  return (value, path) => (value === null ? ok(null) : validator(value, path));
}

export interface OptionalField<T> {
  readonly optional: true;
  readonly validator: Validator<T>;
}

export function optionalOf<T>(validator: Validator<T>): OptionalField<T> {
  return Object.freeze({ optional: true as const, validator });
}

export function arrayOf<T>(validator: Validator<T>): Validator<readonly T[]> {
  return (value, path) => {
    if (!Array.isArray(value)) return fail(path, "type", "expected an array");
    return collect(Array.from(value, (item, index) => validator(item, keyPath(path, index))));
  };
}

export type Shape = Readonly<Record<string, Validator<unknown> | OptionalField<unknown>>>;

type RequiredKeys<S extends Shape> = {
  [K in keyof S]: S[K] extends OptionalField<unknown> ? never : K;
}[keyof S];
type OptionalKeys<S extends Shape> = Exclude<keyof S, RequiredKeys<S>>;
type FieldType<F> = F extends OptionalField<infer T> ? T : F extends Validator<infer T> ? T : never;

export type ShapeValue<S extends Shape> = {
  readonly [K in RequiredKeys<S>]: FieldType<S[K]>;
} & {
  readonly [K in OptionalKeys<S>]?: FieldType<S[K]>;
};

const hasOwn = (value: object, key: string): boolean =>
  Object.prototype.hasOwnProperty.call(value, key);

export function isPlainRecord(value: unknown): value is Readonly<Record<string, unknown>> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function objectOf<S extends Shape>(shape: S): Validator<ShapeValue<S>> {
  const keys = Object.keys(shape);
  return (value, path) => {
    if (!isPlainRecord(value)) return fail(path, "type", "expected an object");
    const out: Record<string, unknown> = {};
    const issues: ValidationIssue[] = [];
    for (const key of keys) {
      const field = shape[key] as Validator<unknown> | OptionalField<unknown>;
      const optional = typeof field !== "function";
      if (!hasOwn(value, key)) {
        if (!optional)
          issues.push(issue(keyPath(path, key), "missing", "required value is missing"));
        continue;
      }
      const validator = optional ? field.validator : field;
      const result = validator(value[key], keyPath(path, key));
      if (result.ok) out[key] = result.value;
      else issues.push(...result.issues);
    }
    for (const key of Object.keys(value)) {
      if (!hasOwn(shape, key))
        issues.push(issue(keyPath(path, key), "unexpected-key", "unexpected key"));
    }
    return issues.length > 0 ? err(issues) : ok(Object.freeze(out) as ShapeValue<S>);
  };
}

/** The wire form of a shape's values: its keys in shape order, absent optional ones left out. */
export function wireOf<S extends Shape>(shape: S): (value: ShapeValue<S>) => ShapeValue<S> {
  const keys = Object.keys(shape);
  return (value) => {
    const fields = value as Readonly<Record<string, unknown>>;
    const out: Record<string, unknown> = {};
    for (const key of keys) if (fields[key] !== undefined) out[key] = fields[key];
    return Object.freeze(out) as ShapeValue<S>;
  };
}

type VariantValue<K extends string, M extends Readonly<Record<string, Shape>>> = {
  [V in keyof M & string]: ShapeValue<M[V]> & { readonly [P in K]: V };
}[keyof M & string];

/** A tagged union: the `tag` key picks the variant's shape; the tag itself is kept in the value. */
export function variantOf<K extends string, M extends Readonly<Record<string, Shape>>>(
  tag: K,
  variants: M,
): Validator<VariantValue<K, M>> {
  const names = Object.keys(variants);
  const byName = new Map<string, Validator<unknown>>(
    names.map((name) => [
      name,
      objectOf({ [tag]: literalUnion([name], "format"), ...variants[name] }),
    ]),
  );
  const message = `expected one of: ${names.join(", ")}`;
  return (value, path) => {
    if (!isPlainRecord(value)) return fail(path, "type", "expected an object");
    if (!hasOwn(value, tag)) return fail(keyPath(path, tag), "missing", "required value is missing");
    const name = value[tag];
    const validator = typeof name === "string" ? byName.get(name) : undefined;
    if (validator === undefined) return fail(keyPath(path, tag), "format", message);
    return validator(value, path) as Result<VariantValue<K, M>>;
  };
}
