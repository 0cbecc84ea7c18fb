import { keyPath } from "../result/validators";

function write(value: unknown, path: string): string {
  if (value === null) return "null";
  switch (typeof value) {
    case "string":
      return JSON.stringify(value);
    case "boolean":
      return value ? "true" : "false";
    case "number":
      if (!Number.isFinite(value)) throw new Error(`Unsupported non-finite number at ${path}.`);
      return String(value);
    case "object": {
      if (Array.isArray(value)) {
        // Indexed, not `map`: a hole is refused like any other undefined element.
        const elements: string[] = [];
        for (let index = 0; index < value.length; index += 1) {
          elements.push(write(value[index], keyPath(path, index)));
        }
        return `[${elements.join(",")}]`;
      }
      const record = value as Record<string, unknown>;
      const members = Object.keys(record)
        .sort()
        .map((key) => `${JSON.stringify(key)}:${write(record[key], keyPath(path, key))}`);
      return `{${members.join(",")}}`;
    }
    default:
      throw new Error(`Unsupported ${typeof value} at ${path}.`);
  }
}

/** Canonical JSON text: sorted keys, no whitespace, shortest round-trip numbers. */
export function canonicalize(value: unknown): string {
  return write(value, "$");
}

export function canonicalSha256(value: unknown, sha256Text: (text: string) => string): string {
  return sha256Text(canonicalize(value));
}
