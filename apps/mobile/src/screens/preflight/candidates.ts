import type { PreflightChecks } from "../../preflight/index";

/**
 * Labels that tell equal candidate labels apart: the first keeps its label, later ones get " (2)", " (3)" …,
 * skipping any name already given or equal to another candidate's own label.
 */
export function candidateLabels(labels: readonly string[]): string[] {
  const own = new Set(labels);
  const given = new Set<string>();
  return labels.map((label) => {
    let name = label;
    for (let n = 2; given.has(name); n += 1) {
      const numbered = `${label} (${n})`;
      if (!given.has(numbered) && !own.has(numbered)) name = numbered;
    }
    given.add(name);
    return name;
  });
}

/** Bluetooth actions wait while the adapter or permission check is not ok or the trainer is connecting. */
export function areBleActionsDisabled(checks: PreflightChecks): boolean {
  return (
    checks.adapter.status !== "ok" ||
    checks["ble-permission"].status !== "ok" ||
    checks.trainer.reason === "trainer-connecting"
  );
}

/** How far ahead of the clock an invitation ride's start may lie and still be counted down. */
export const GROUP_START_AHEAD_MS = 86_400_000;
/** How long after its start an invitation ride is still counted down (at zero). */
export const GROUP_START_BEHIND_MS = 60_000;

/** Whole seconds to an invitation ride's start (0 once passed), or null when no countdown is shown. */
export function groupStartSeconds(groupStart: string | undefined, nowMs: number): number | null {
  if (groupStart === undefined || !/^-?\d+$/.test(groupStart)) return null;
  const start = Number(groupStart);
  if (!Number.isSafeInteger(start)) return null;
  const ahead = start - nowMs;
  if (ahead > GROUP_START_AHEAD_MS || ahead < -GROUP_START_BEHIND_MS) return null;
  return Math.max(0, Math.ceil(ahead / 1000));
}
