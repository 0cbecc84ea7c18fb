import type { FtpRecord } from "@corvanta/domain";

export const FTP_HARD_MIN_WATTS = 50;
export const FTP_HARD_MAX_WATTS = 600;
export const FTP_CONFIRM_MIN_WATTS = 100;
export const FTP_CONFIRM_MAX_WATTS = 400;
export const FTP_CONFIRM_RELATIVE_CHANGE = 0.3;

export type FtpClassification =
  | { readonly kind: "reject"; readonly reason: "not-integer" | "below-min" | "above-max" }
  | { readonly kind: "confirm"; readonly reason: "low" | "high" | "big-change" }
  | { readonly kind: "accept" };

export function classifyFtp(watts: number, current: number | null): FtpClassification {
  if (!Number.isInteger(watts)) return { kind: "reject", reason: "not-integer" };
  if (watts < FTP_HARD_MIN_WATTS) return { kind: "reject", reason: "below-min" };
  if (watts > FTP_HARD_MAX_WATTS) return { kind: "reject", reason: "above-max" };
  if (watts < FTP_CONFIRM_MIN_WATTS) return { kind: "confirm", reason: "low" };
  if (watts > FTP_CONFIRM_MAX_WATTS) return { kind: "confirm", reason: "high" };
  if (current !== null && Math.abs(watts - current) / current > FTP_CONFIRM_RELATIVE_CHANGE) {
    return { kind: "confirm", reason: "big-change" };
  }
  return { kind: "accept" };
}

export function sortFtpRecordsNewestFirst(records: readonly FtpRecord[]): FtpRecord[] {
  return [...records].sort((a, b) => {
    const at = Date.parse(b.recordedAt) - Date.parse(a.recordedAt);
    return at !== 0 ? at : a.id < b.id ? 1 : a.id > b.id ? -1 : 0;
  });
}
