import { parseRideId, parseSha256Hex, parseWorkoutVersionId, sha256Bytes } from "@corvanta/domain";
import { validateFitFile } from "@corvanta/fit";

import type { BoundSession } from "../auth";
import { blobBytes } from "../backend";
import { rideFilePath } from "./plan";

/** One cloud ride as the backups browser shows it. */
export interface BackupRide {
  readonly id: string;
  readonly owner: string;
  readonly version: string;
  readonly started: string;
  readonly active: number;
  readonly watts: number;
  readonly completed: boolean;
  readonly power: number;
  readonly normalized: number;
  readonly tss: number;
  readonly bytes: number;
  readonly digest: string;
}

/** Why a backups request failed; `message` is the fixed text. */
export type BackupFailure =
  | { readonly kind: "expired"; readonly message: "Backup request expired" }
  | { readonly kind: "invalid-cursor"; readonly message: "Invalid backup cursor" }
  | { readonly kind: "unavailable"; readonly message: "Backups unavailable" }
  | { readonly kind: "repeated"; readonly message: "Repeated backup" }
  | { readonly kind: "invalid-row"; readonly message: "Invalid account backup" }
  | { readonly kind: "invalid-metric"; readonly message: "Invalid backup metric" }
  | { readonly kind: "invalid-owner"; readonly message: "Invalid backup owner" }
  | { readonly kind: "backup-unavailable"; readonly message: "Backup unavailable" }
  | { readonly kind: "integrity"; readonly message: "Backup integrity check failed" };

/** A backups value or why the request failed. */
export type BackupResult<T> =
  | { readonly ok: true; readonly value: T }
  | { readonly ok: false; readonly failure: BackupFailure };

const MESSAGES = {
  expired: "Backup request expired",
  "invalid-cursor": "Invalid backup cursor",
  unavailable: "Backups unavailable",
  repeated: "Repeated backup",
  "invalid-row": "Invalid account backup",
  "invalid-metric": "Invalid backup metric",
  "invalid-owner": "Invalid backup owner",
  "backup-unavailable": "Backup unavailable",
  integrity: "Backup integrity check failed",
} as const satisfies { [K in BackupFailure["kind"]]: string };

const fail = <T>(kind: BackupFailure["kind"]): BackupResult<T> => ({
  ok: false,
  failure: { kind, message: MESSAGES[kind] } as BackupFailure,
});

/** Rows per backups page. */
export const BACKUP_PAGE_SIZE = 20;
const MAX_FIT_BYTES = 52_428_800;
const INSTANT = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(?:\.\d{1,6})?(?:Z|[+-]\d\d:\d\d)$/;
const COLUMNS =
  "id,rider_id,workout_version_id,rider_workout_id,started_at,active_seconds,outcome,average_watts,normalized_watts,tss,file_byte_count,file_sha256,ftp_records!inner(watts,rider_id)";

const isObject = (value: unknown): value is Readonly<Record<string, unknown>> =>
  typeof value === "object" && value !== null && !Array.isArray(value);
const finiteNonNegative = (value: unknown) =>
  typeof value === "number" && Number.isFinite(value) && value >= 0;
const wholeIn = (value: unknown, low: number, high: number) =>
  typeof value === "number" && Number.isInteger(value) && value >= low && value <= high;
const isInstant = (value: unknown): value is string =>
  typeof value === "string" && INSTANT.test(value) && !Number.isNaN(Date.parse(value));

/** One cloud row as a backup of the account, or why it is not one. */
export function readBackup(row: unknown, accountId: string): BackupResult<BackupRide> {
  if (!isObject(row) || !isObject(row.ftp_records)) return fail("invalid-row");
  const ftp = row.ftp_records;
  const metrics = [
    row.file_byte_count,
    row.active_seconds,
    ftp.watts,
    row.average_watts,
    row.normalized_watts,
    row.tss,
  ];
  if (!metrics.every(finiteNonNegative)) return fail("invalid-metric");
  const catalog = row.workout_version_id;
  const generated = row.rider_workout_id;
  const version = catalog !== null && catalog !== undefined ? catalog : generated;
  const oneVersion =
    (catalog === null || catalog === undefined) !== (generated === null || generated === undefined);
  if (
    !parseRideId(row.id).ok ||
    !parseSha256Hex(row.file_sha256).ok ||
    !oneVersion ||
    !parseWorkoutVersionId(version).ok ||
    row.rider_id !== accountId ||
    ftp.rider_id !== accountId ||
    !wholeIn(row.file_byte_count, 1, MAX_FIT_BYTES) ||
    !wholeIn(ftp.watts, 1, 65_534) ||
    !wholeIn(row.active_seconds, 1, 21_600) ||
    !isInstant(row.started_at) ||
    (row.outcome !== "completed" && row.outcome !== "ended_early")
  )
    return fail("invalid-row");
  return {
    ok: true,
    value: Object.freeze({
      id: row.id as string,
      owner: accountId,
      version: version as string,
      started: row.started_at,
      active: row.active_seconds as number,
      watts: ftp.watts as number,
      completed: row.outcome === "completed",
      power: row.average_watts as number,
      normalized: row.normalized_watts as number,
      tss: row.tss as number,
      bytes: row.file_byte_count as number,
      digest: row.file_sha256 as string,
    }),
  };
}

const expired = (session: BoundSession, signal: AbortSignal) =>
  signal.aborted || !session.isCurrent();

/** One page of the account's cloud rides, newest first, strictly after the cursor by (start, id). */
export async function listBackups(
  session: BoundSession,
  before: BackupRide | null,
  signal: AbortSignal,
): Promise<BackupResult<{ rides: readonly BackupRide[]; more: boolean }>> {
  if (expired(session, signal)) return fail("expired");
  if (
    before &&
    (before.owner !== session.accountId || !isInstant(before.started) || !parseRideId(before.id).ok)
  )
    return fail("invalid-cursor");
  let answer: { data: unknown; error: unknown };
  try {
    let query = session.client
      .schema("api")
      .from("rides")
      .select(COLUMNS)
      .eq("rider_id", session.accountId);
    if (before)
      query = query.or(
        `started_at.lt.${before.started},and(started_at.eq.${before.started},id.lt.${before.id})`,
      );
    answer = await query
      .order("started_at", { ascending: false })
      .order("id", { ascending: false })
      .limit(BACKUP_PAGE_SIZE + 1)
      .abortSignal(signal);
  } catch {
    return expired(session, signal) ? fail("expired") : fail("unavailable");
  }
  if (expired(session, signal)) return fail("expired");
  if (answer.error || !Array.isArray(answer.data) || answer.data.length > BACKUP_PAGE_SIZE + 1)
    return fail("unavailable");
  const rides: BackupRide[] = [];
  const seen = new Set<string>();
  for (const row of answer.data.slice(0, BACKUP_PAGE_SIZE)) {
    const read = readBackup(row, session.accountId);
    if (!read.ok) return read;
    if (seen.has(read.value.id)) return fail("repeated");
    seen.add(read.value.id);
    rides.push(read.value);
  }
  return { ok: true, value: { rides, more: answer.data.length === BACKUP_PAGE_SIZE + 1 } };
}

/** A backup's FIT file from storage, checked for size, digest and FIT integrity. */
export async function downloadBackup(
  session: BoundSession,
  backup: BackupRide,
  signal: AbortSignal,
): Promise<BackupResult<Uint8Array>> {
  if (expired(session, signal)) return fail("expired");
  if (backup.owner !== session.accountId || !parseRideId(backup.id).ok)
    return fail("invalid-owner");
  let bytes: Uint8Array;
  try {
    const { data, error } = await session.client.storage
      .from("ride-files")
      .download(rideFilePath(session.accountId, backup.id), {}, { cache: "no-store", signal });
    if (expired(session, signal)) return fail("expired");
    if (error || !data || data.size !== backup.bytes) return fail("backup-unavailable");
    bytes = await blobBytes(data);
  } catch {
    return expired(session, signal) ? fail("expired") : fail("backup-unavailable");
  }
  if (expired(session, signal)) return fail("expired");
  if (
    bytes.length !== backup.bytes ||
    sha256Bytes(bytes) !== backup.digest ||
    !validateFitFile(bytes).ok
  )
    return fail("integrity");
  return { ok: true, value: bytes };
}
