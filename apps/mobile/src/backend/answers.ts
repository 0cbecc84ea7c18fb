import type { FunctionAnswer } from "./types";

/** The value's property named key when the value is a non-null object, else undefined. */
export function fieldOf(value: unknown, key: string): unknown {
  return typeof value === "object" && value !== null ? (value as Record<string, unknown>)[key] : undefined;
}

/** The HTTP status and error code of a failed backend function call; {0, null} when it never got an answer. */
export async function functionAnswer(error: unknown): Promise<FunctionAnswer> {
  const context = fieldOf(error, "context");
  const status = fieldOf(context, "status");
  const json = fieldOf(context, "json");
  if (typeof status !== "number" || typeof json !== "function") return { status: 0, code: null };
  let body: unknown = null;
  try {
    body = await (json as () => Promise<unknown>).call(context);
  } catch {
    body = null;
  }
  const code = fieldOf(fieldOf(body, "error"), "code");
  return { status, code: typeof code === "string" ? code : null };
}

interface DataUrlReader {
  onload: (() => void) | null;
  onerror: (() => void) | null;
  result: unknown;
  readAsDataURL(blob: Blob): void;
}

function base64Bytes(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** The bytes of a downloaded blob; rejects with "Unreadable download" when it cannot be read. */
export async function blobBytes(blob: Blob): Promise<Uint8Array> {
  try {
    if (typeof fieldOf(blob, "arrayBuffer") === "function") return new Uint8Array(await blob.arrayBuffer());
    const Reader = (globalThis as { FileReader?: new () => DataUrlReader }).FileReader;
    if (Reader === undefined) throw new Error("no reader");
    const url = await new Promise<string>((resolve, reject) => {
      const reader = new Reader();
      reader.onload = () => (typeof reader.result === "string" ? resolve(reader.result) : reject(new Error("no text")));
      reader.onerror = () => reject(new Error("read failed"));
      reader.readAsDataURL(blob);
    });
    return base64Bytes(url.slice(url.indexOf(",") + 1));
  } catch {
    throw new Error("Unreadable download");
  }
}
