import type { StoreFailure } from "../../storage/failures";
import { ROOT_DOCUMENT } from "../../storage/layout";
import { fillPlaceholders } from "../../strings/fill";
import type { StringTable } from "../../strings/table";
import { classifyFtp, type FtpClassification } from "../../rider/ftp";

/** The sections other screens may ask the settings screen to scroll to. */
export type SettingsSection = "ftp" | "safety" | "local-data";

/** The route's "section" value, or null for anything else. */
export function parseSettingsSection(value: unknown): SettingsSection | null {
  return value === "ftp" || value === "safety" || value === "local-data" ? value : null;
}

const DECIMAL = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)$/;

/** What an FTP entry leads to: a rejection, a confirmation of the watts, or an immediate save. */
export type FtpEntry =
  | Extract<FtpClassification, { kind: "reject" }>
  | (Extract<FtpClassification, { kind: "confirm" }> & { readonly watts: number })
  | { readonly kind: "accept"; readonly watts: number };

/** The FTP entry rules over the typed text and the current FTP. */
export function parseFtpEntry(text: string, currentWatts: number | null): FtpEntry {
  const trimmed = text.trim();
  if (!DECIMAL.test(trimmed)) return { kind: "reject", reason: "not-integer" };
  const watts = Number(trimmed);
  const classified = classifyFtp(watts, currentWatts);
  return classified.kind === "reject" ? classified : { ...classified, watts };
}

/** The rider-facing text of a store failure. */
export function storeFailureText(failure: StoreFailure, strings: StringTable): string {
  const text = strings.settings.storeFailed[failure.kind];
  return failure.kind === "corrupt" ? fillPlaceholders(text, { document: failure.document }) : text;
}

/** What the failure card offers: moving a corrupt document aside, reopening, or nothing. */
export type StoreFailureAction =
  { readonly kind: "quarantine"; readonly document: string } | { readonly kind: "retry" } | null;

/** The failure card's action for a failed store. */
export function storeFailureAction(
  failure: StoreFailure,
  partitionId: string | null,
): StoreFailureAction {
  if (failure.kind === "corrupt") {
    return partitionId !== null || failure.document === ROOT_DOCUMENT
      ? { kind: "quarantine", document: failure.document }
      : null;
  }
  return failure.kind === "io" || failure.kind === "low-storage" ? { kind: "retry" } : null;
}

/** The avatar letter: the first code point of the trimmed name, upper-cased, or null when empty. */
export function avatarLetter(name: string): string | null {
  const first = [...name.trim()][0];
  return first === undefined ? null : first.toUpperCase();
}
