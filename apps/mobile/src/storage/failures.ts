// Failures of local data: every operation answers one of these values and never throws.

export type IoOperation =
  | "ensureDirectory"
  | "availableBytes"
  | "serialize"
  | "writeText"
  | "move"
  | "exists"
  | "readText"
  | "parseEnvelope"
  | "list"
  | "createUuidV7"
  | "nowMs"
  | "clock"
  | "migration"
  | "document-name"
  | "reserved-document"
  | "remove"
  | "remove-temp"
  | "recover-temp"
  | "quarantine-exists"
  | "closed";

export type CorruptReason = "unreadable" | "schema" | "format" | "checksum" | "payload";

export type StoreFailure =
  | { readonly kind: "io"; readonly operation: IoOperation; readonly path: string }
  | { readonly kind: "unsupported-schema"; readonly found: number; readonly supported: number }
  | {
      readonly kind: "corrupt";
      readonly document: string;
      readonly path: string;
      readonly reason: CorruptReason;
    }
  | {
      readonly kind: "low-storage";
      readonly availableBytes: number;
      readonly requiredBytes: number;
    }
  | { readonly kind: "conflict"; readonly document: string }
  | { readonly kind: "invalid-payload"; readonly document: string }
  | { readonly kind: "pending-recording"; readonly recordingId: string };

export type Failed = { readonly ok: false; readonly failure: StoreFailure };
export type StoreResult<T> = { readonly ok: true; readonly value: T } | Failed;

export const ioFailure = (operation: IoOperation, path: string): StoreFailure => ({
  kind: "io",
  operation,
  path,
});

export const unsupported = (found: number, supported: number): StoreFailure => ({
  kind: "unsupported-schema",
  found,
  supported,
});

export const corrupt = (document: string, path: string, reason: CorruptReason): StoreFailure => ({
  kind: "corrupt",
  document,
  path,
  reason,
});

export const failed = (failure: StoreFailure): Failed => ({ ok: false, failure });
export const okValue = <T>(value: T): StoreResult<T> => ({ ok: true, value });
export const okWrite = (): StoreResult<undefined> => ({ ok: true, value: undefined });

export const hexOf = (bytes: Uint8Array | readonly number[]): string =>
  Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join("");
