import { sha256Text } from "@corvanta/domain";
import type { RideSyncRemote } from "../backend";
import type { WorkoutDesign } from "./builder";

/** Workout version ids for tests, one per index. */
export const workoutId = (index: number): string =>
  `0190a000-0000-7000-8000-${index.toString(16).padStart(12, "0")}`;

/** A small valid design: warm up, two efforts, cool down, two cues. */
export function sampleDesign(overrides: Partial<WorkoutDesign> = {}): WorkoutDesign {
  return {
    name: "Tempo pairs",
    description: "Two tempo blocks.",
    segments: [
      { durationSeconds: 300, startFtpPercent: 50, endFtpPercent: 70 },
      { durationSeconds: 240, startFtpPercent: 88, endFtpPercent: 88 },
      { durationSeconds: 120, startFtpPercent: 55, endFtpPercent: 55 },
      { durationSeconds: 240, startFtpPercent: 90.5, endFtpPercent: 90.5 },
      { durationSeconds: 180, startFtpPercent: 60, endFtpPercent: 40 },
    ],
    timedInstructions: [
      { tickSeconds: 540, text: "Hold steady" },
      { tickSeconds: 300, text: "First effort" },
    ],
    ...overrides,
  };
}

export const testSha256 = sha256Text;

type Op = "insertWorkout" | "hideWorkout" | "deleteWorkout" | "listWorkouts";
type Row = Readonly<Record<string, unknown>> & { readonly id: string };

/**
 * One in-memory `rider_workouts` table shared by test devices. A fault fails one call, before its
 * effect ("fail") or after it, as an answer lost on the way back ("after-effect").
 */
export function memoryRiderWorkouts(nowIso: () => string = () => "2026-12-27T12:00:00.000Z") {
  const rows = new Map<string, Row>();
  const ridden = new Set<string>();
  const faults: { op: Op; mode: "fail" | "after-effect" }[] = [];
  const calls: Op[] = [];
  const lost = { ok: false, failure: "transient" } as const;

  async function run<T>(op: Op, effect: () => T): Promise<{ ok: true; value: T } | typeof lost> {
    await Promise.resolve();
    calls.push(op);
    const index = faults.findIndex((f) => f.op === op);
    const fault = index < 0 ? null : faults.splice(index, 1)[0]!;
    if (fault?.mode === "fail") return lost;
    const value = effect();
    return fault === null ? { ok: true, value } : lost;
  }
  const copy = (row: Row): Row => JSON.parse(JSON.stringify(row)) as Row;

  const remote: Pick<RideSyncRemote, Op> = {
    insertWorkout: (row) =>
      run("insertWorkout", () => {
        const found = rows.get(row.id);
        if (found !== undefined) return { kind: "duplicate" as const, row: copy(found) };
        if (typeof row.rider_id !== "string") return { kind: "rejected" as const };
        rows.set(row.id, { ...copy(row), created_at: nowIso() });
        return { kind: "inserted" as const };
      }),
    hideWorkout: (id, hiddenAt) =>
      run("hideWorkout", () => {
        const found = rows.get(id);
        if (found !== undefined && found.hidden_at === null)
          rows.set(id, { ...found, hidden_at: hiddenAt });
      }),
    deleteWorkout: (id) =>
      run("deleteWorkout", () => {
        if (ridden.has(id)) return "has_rides" as const;
        rows.delete(id);
        return "deleted" as const;
      }),
    listWorkouts: () =>
      run("listWorkouts", () =>
        [...rows.values()].sort((a, b) => a.id.localeCompare(b.id)).map(copy),
      ),
  };
  return {
    rows,
    ridden,
    calls,
    remote,
    fail(op: Op, mode: "fail" | "after-effect" = "fail") {
      faults.push({ op, mode });
    },
  };
}
