import { isPlainRecord } from "@corvanta/domain";
import type { RemoteResult, RideSyncRemote, RiderWorkoutRow } from "../backend";
import type { WorkoutEnsured } from "../sync/upload";
import { buildGeneratedWorkout, type GeneratedWorkout } from "./builder";

/** A workout pulled from `rider_workouts`, with the row's creation and hiding instants. */
export interface RemoteGeneratedWorkout extends GeneratedWorkout {
  readonly createdAt: string;
  readonly hiddenAt: string | null;
}

/** How a workout's row reached the backend: "unchanged" when the same workout was already there. */
export type RowOutcome = WorkoutEnsured;

const PLANNED_TOLERANCE = 0.000001;
const OFFSET_INSTANT = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(?:\.\d+)?(?:Z|[+-]\d{2}:\d{2})$/;

/** An instant of a row (any UTC offset) as ISO UTC text, or null when it is not one. */
function rowInstant(value: unknown): string | null {
  if (typeof value !== "string" || !OFFSET_INSTANT.test(value)) return null;
  const ms = Date.parse(value);
  return Number.isFinite(ms) ? new Date(ms).toISOString() : null;
}

function pick(value: unknown, keys: readonly string[]): unknown {
  if (!isPlainRecord(value)) return value;
  return Object.fromEntries(keys.map((key) => [key, value[key]]));
}

/** The `rider_workouts` row of a workout for the given account. */
export function riderWorkoutRow(
  workout: GeneratedWorkout & { readonly hiddenAt?: string | null },
  accountId: string,
): RiderWorkoutRow {
  const content = workout.content;
  return {
    id: workout.id,
    rider_id: accountId,
    name: workout.name,
    description: workout.description,
    content_schema_version: content.contentSchemaVersion,
    segments: content.segments.map((segment) => ({ ...segment })),
    timed_instructions: (content.timedInstructions ?? []).map((cue) => ({ ...cue })),
    content_hash: content.contentHash,
    duration_seconds: workout.durationSeconds,
    planned_tss: workout.plannedTss,
    planned_intensity_factor: workout.plannedIntensityFactor,
    zone_focus: workout.zoneFocus,
    hidden_at: workout.hiddenAt ?? null,
  };
}

/** The workout a pulled row holds, rebuilt on the device; null when anything disagrees with it. */
export function parseWorkoutRow(
  row: unknown,
  sha256: (text: string) => string,
): RemoteGeneratedWorkout | null {
  if (!isPlainRecord(row)) return null;
  const { segments, timed_instructions: cues } = row;
  if (!Array.isArray(segments) || !Array.isArray(cues) || typeof row.id !== "string") return null;
  const createdAt = rowInstant(row.created_at);
  const hiddenAt = row.hidden_at === null ? null : rowInstant(row.hidden_at);
  if (createdAt === null || (row.hidden_at !== null && hiddenAt === null)) return null;
  const built = buildGeneratedWorkout(
    {
      name: row.name,
      description: row.description,
      segments: segments.map((s) =>
        pick(s, ["durationSeconds", "startFtpPercent", "endFtpPercent"]),
      ),
      timedInstructions: cues.map((c) => pick(c, ["tickSeconds", "text"])),
    },
    { id: row.id, sha256 },
  );
  if (!built.ok) return null;
  const w = built.value;
  const close = (a: number, b: unknown) =>
    typeof b === "number" && Math.abs(a - b) <= PLANNED_TOLERANCE;
  const same =
    w.name === row.name &&
    w.description === row.description &&
    w.content.contentHash === row.content_hash &&
    w.durationSeconds === row.duration_seconds &&
    w.zoneFocus === row.zone_focus &&
    close(w.plannedTss, row.planned_tss) &&
    close(w.plannedIntensityFactor, row.planned_intensity_factor);
  return same ? Object.freeze({ ...w, createdAt, hiddenAt }) : null;
}

/** True when the row holds this workout: same id, name, description and content hash. */
export function isSameWorkout(
  row: unknown,
  workout: GeneratedWorkout,
  sha256: (text: string) => string,
): boolean {
  const remote = parseWorkoutRow(row, sha256);
  return (
    remote !== null &&
    remote.id === workout.id &&
    remote.name === workout.name &&
    remote.description === workout.description &&
    remote.content.contentHash === workout.content.contentHash
  );
}

/** Inserts the workout's row; an existing row counts as "unchanged" only when it holds this workout. */
export async function ensureWorkoutRow(
  remote: Pick<RideSyncRemote, "insertWorkout">,
  workout: GeneratedWorkout & { readonly hiddenAt?: string | null },
  accountId: string,
  sha256: (text: string) => string,
): Promise<RemoteResult<RowOutcome>> {
  const inserted = await remote.insertWorkout(riderWorkoutRow(workout, accountId));
  if (!inserted.ok) return inserted;
  const answer = inserted.value;
  if (answer.kind !== "duplicate") return { ok: true, value: answer.kind };
  return { ok: true, value: isSameWorkout(answer.row, workout, sha256) ? "unchanged" : "rejected" };
}
