/** The short codes the text formats and the file pick fail with. */
export type ExchangeCode =
  | "File"
  | "Point"
  | "Track"
  | "Range"
  | "CSV"
  | "TCX"
  | "Calendar"
  | "Invalid invitation"
  | "Too large";

/** A format failure: its message is the code. */
export class ExchangeError extends Error {
  readonly code: ExchangeCode;
  constructor(code: ExchangeCode) {
    super(code);
    this.name = "ExchangeError";
    this.code = code;
  }
}

/** Throws the failure of `code`. */
export function fail(code: ExchangeCode): never {
  throw new ExchangeError(code);
}

/** The most characters any text format reads. */
export const MAX_TEXT = 5_000_000;

const DECLARATION = /<!(?:doctype|entity)/i;

/** Fails with "File" unless the text is non-empty, at most 5,000,000 characters and declares no DOCTYPE or ENTITY. */
export function guard(text: unknown): string {
  if (typeof text !== "string" || text.length === 0 || text.length > MAX_TEXT) fail("File");
  if (DECLARATION.test(text)) fail("File");
  return text;
}
