import { KNOWN_PAYLOAD_PARSERS } from "../rider/schemas";
import { KNOWN_DOCUMENTS } from "./layout";

const known: ReadonlySet<string> = new Set(KNOWN_DOCUMENTS);

// Whether a payload may be stored under a document name: known documents pass their schema.
export function parseKnownPayload(name: string, payload: unknown): boolean {
  if (!known.has(name)) return true;
  const parser = KNOWN_PAYLOAD_PARSERS[name];
  return parser !== undefined && parser(payload, "$").ok;
}
