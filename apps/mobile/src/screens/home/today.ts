/** Minutes a rider can pick for today's suggestion; 45 by default. */
export const TODAY_MINUTES = [20, 30, 45, 60] as const;
/** The minutes chosen before the rider picks. */
export const DEFAULT_TODAY_MINUTES = 45;

/** The rider's pick of another suggestion, remembered with the newest ride it was made after. */
export interface TodayChoice {
  readonly versionId: string;
  readonly newestRideId: string | null;
}

/** The shown suggestion: the rider's last choice while the newest ride is unchanged, else the first. */
export function shownSuggestion<T extends { readonly versionId: string }>(
  suggestions: readonly T[],
  choice: TodayChoice | null,
  newestRideId: string | null,
): T | null {
  if (choice !== null && choice.newestRideId === newestRideId) {
    const chosen = suggestions.find((s) => s.versionId === choice.versionId);
    if (chosen !== undefined) return chosen;
  }
  return suggestions[0] ?? null;
}

/** The suggestion after `current` in the list, wrapping round; what "other" picks. */
export function nextSuggestion<T extends { readonly versionId: string }>(
  suggestions: readonly T[],
  current: T | null,
): T | null {
  if (suggestions.length === 0) return null;
  const at =
    current === null ? -1 : suggestions.findIndex((s) => s.versionId === current.versionId);
  return suggestions[(at + 1) % suggestions.length]!;
}

/** Whether the minute chips show numbers only: a quarter of the width under 62 points times the font scale. */
export function compactMinuteChips(width: number, fontScale: number): boolean {
  return width / 4 < 62 * fontScale;
}
