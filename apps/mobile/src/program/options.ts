import type { ProgramRide } from "./calendar";

/** The quick-workout lengths the home screen offers, in minutes. */
export const durations = [20, 30, 45, 60] as const;

/** A workout of the composed library list, as the local options read it. */
export interface QuickPreview {
  readonly versionId: string;
  readonly preview: {
    readonly name: string;
    readonly durationSeconds: number;
    readonly plannedIntensityFactor: number;
  };
  readonly isStarter: boolean;
  readonly isGenerated?: true;
}

/** What the local options ask of the catalog. */
export interface QuickSource<P extends QuickPreview = QuickPreview> {
  listPreviews(): readonly P[];
  localCandidates(): Promise<ReadonlySet<string>>;
  getVersion(
    versionId: string,
  ): { readonly content: { readonly ftpAssessmentProtocol?: unknown } } | null;
  readLocal(
    versionId: string,
  ): Promise<{ readonly content: { readonly ftpAssessmentProtocol?: unknown } } | null>;
}

export type SuggestionReason = "fits" | "starter" | "easy" | "strong";

/** A suggested workout and why. */
export interface Suggestion<P extends QuickPreview = QuickPreview> {
  readonly item: P;
  readonly reason: SuggestionReason;
}

/** The home screen's quick workouts that can be ridden without the network. */
export interface LocalOptions<P extends QuickPreview = QuickPreview> {
  readonly suggestions: readonly Suggestion<P>[];
  readonly recent: readonly P[];
}

type Usability = { readonly usable: boolean; readonly assessment: boolean };

const MAX_SECONDS = 7200;
const BUCKET_MINUTES = [20, 30, 45, 60, 90, 120] as const;
const PER_BUCKET = 5;
const MAX_RECENT = 3;
const EASY_BELOW = 0.75;

const memos = new WeakMap<object, Map<string, Usability>>();

async function usabilityOf(
  source: QuickSource<QuickPreview>,
  versionId: string,
  local: ReadonlySet<string>,
): Promise<Usability> {
  let memo = memos.get(source);
  if (memo === undefined) {
    memo = new Map();
    memos.set(source, memo);
  }
  const known = memo.get(versionId);
  if (known !== undefined && (known.usable || !local.has(versionId))) return known;
  let detail: Awaited<ReturnType<QuickSource["readLocal"]>>;
  try {
    detail = source.getVersion(versionId) ?? (await source.readLocal(versionId));
  } catch {
    detail = null;
  }
  const answer: Usability = {
    usable: detail !== null,
    assessment: detail?.content.ftpAssessmentProtocol !== undefined,
  };
  memo.set(versionId, answer);
  return answer;
}

const rank = (reason: SuggestionReason) => (reason === "fits" ? 1 : 0);

/**
 * Quick-workout suggestions (at most five per duration bucket, no assessments) and up to three
 * recently ridden workouts, all available without the network; `rides` newest first.
 */
export async function localOptions<P extends QuickPreview>(
  source: QuickSource<P>,
  rides: readonly ProgramRide[],
): Promise<LocalOptions<P>> {
  let local: ReadonlySet<string>;
  try {
    local = await source.localCandidates();
  } catch {
    local = new Set();
  }
  const previews = source.listPreviews();
  const candidates = previews.filter(
    (p) => p.isStarter || p.isGenerated === true || local.has(p.versionId),
  );
  const byId = new Map(candidates.map((p) => [p.versionId, p]));
  const usable = async (p: P) => {
    const answer = await usabilityOf(source, p.versionId, local);
    return answer.usable ? answer : null;
  };

  const recent: P[] = [];
  for (const ride of rides) {
    if (recent.length === MAX_RECENT) break;
    const p = byId.get(ride.workoutVersionId);
    if (p === undefined || recent.includes(p) || (await usable(p)) === null) continue;
    recent.push(p);
  }

  const riddenIds = new Set(rides.map((ride) => ride.workoutVersionId));
  const newest = rides[0];
  const lastWorkout =
    newest === undefined
      ? undefined
      : previews.find((p) => p.versionId === newest.workoutVersionId);
  const reasonOf = (p: P): SuggestionReason => {
    if (lastWorkout === undefined)
      return p.isStarter && !riddenIds.has(p.versionId) ? "starter" : "fits";
    const easy = p.preview.plannedIntensityFactor < EASY_BELOW;
    const lastEasy = lastWorkout.preview.plannedIntensityFactor < EASY_BELOW;
    return easy === lastEasy ? "fits" : easy ? "easy" : "strong";
  };
  const ranked = candidates
    .filter((p) => p.preview.durationSeconds <= MAX_SECONDS)
    .map((item) => ({ item, reason: reasonOf(item) }))
    .sort(
      (a, b) =>
        rank(a.reason) - rank(b.reason) ||
        Number(riddenIds.has(a.item.versionId)) - Number(riddenIds.has(b.item.versionId)) ||
        b.item.preview.durationSeconds - a.item.preview.durationSeconds ||
        (a.item.versionId < b.item.versionId ? -1 : a.item.versionId > b.item.versionId ? 1 : 0),
    );

  const filled = BUCKET_MINUTES.map(() => 0);
  const suggestions: Suggestion<P>[] = [];
  for (const suggestion of ranked) {
    const bucket = BUCKET_MINUTES.findIndex(
      (m) => suggestion.item.preview.durationSeconds <= m * 60,
    );
    if ((filled[bucket] ?? PER_BUCKET) >= PER_BUCKET) continue;
    const answer = await usable(suggestion.item);
    if (answer === null || answer.assessment) continue;
    filled[bucket] = (filled[bucket] ?? 0) + 1;
    suggestions.push(suggestion);
  }
  return { suggestions, recent };
}

/** The suggestions no longer than `minutes`. */
export function forDuration<P extends QuickPreview>(
  options: LocalOptions<P>,
  minutes: number,
): readonly Suggestion<P>[] {
  return options.suggestions.filter((s) => s.item.preview.durationSeconds <= minutes * 60);
}
