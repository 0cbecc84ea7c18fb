import type { GeneratedWorkouts } from "../rider/schemas";
import type {
  CatalogSource,
  CatalogState,
  GeneratedPreview,
  LibraryPreview,
  WorkoutDetail,
} from "./types";

/** A rider's stored generated workout, as the catalog composes it. */
export type ComposableWorkout = GeneratedWorkouts["workouts"][number];

/** What the catalog reads of the rider's generated workouts. */
export interface GeneratedCatalogView {
  readonly status: "none" | "loading" | "ready" | "corrupt" | "unreadable";
  readonly workouts: readonly ComposableWorkout[];
}

/** The view used until generated workouts are wired in: none at all. */
export const NO_GENERATED_WORKOUTS: GeneratedCatalogView = Object.freeze({
  status: "none",
  workouts: Object.freeze([]),
});

const LOADING: CatalogState = Object.freeze({ kind: "loading" });

const generatedDetails = new Map<string, WorkoutDetail>();

/** The detail of a generated workout, stored or just designed; one object per workout id for the life of the process. */
export function generatedWorkoutDetail(
  workout: Omit<ComposableWorkout, "createdAt" | "hiddenAt" | "state">,
): WorkoutDetail {
  const known = generatedDetails.get(workout.id);
  if (known) return known;
  const detail: WorkoutDetail = Object.freeze({
    version: Object.freeze({ id: workout.id }),
    preview: Object.freeze({
      name: workout.name,
      description: workout.description,
      contentLocale: "es" as const,
      durationSeconds: workout.durationSeconds,
      plannedTss: workout.plannedTss,
      plannedIntensityFactor: workout.plannedIntensityFactor,
    }),
    zoneFocus: workout.zoneFocus,
    content: workout.content,
    isGenerated: true as const,
  });
  generatedDetails.set(workout.id, detail);
  return detail;
}

function previewOf(detail: WorkoutDetail): GeneratedPreview {
  return Object.freeze({
    versionId: detail.version.id,
    preview: detail.preview,
    zoneFocus: detail.zoneFocus,
    isStarter: false as const,
    isGenerated: true as const,
  });
}

/** The catalog source with the visible generated workouts listed first. */
export function composeCatalogSource(
  source: CatalogSource,
  workouts: readonly ComposableWorkout[],
): CatalogSource {
  const all = new Map(workouts.map((w) => [w.id, generatedWorkoutDetail(w)]));
  const visible = new Set(workouts.filter((w) => w.hiddenAt === null).map((w) => w.id));
  const previews: readonly LibraryPreview[] = Object.freeze([
    ...workouts.filter((w) => visible.has(w.id)).map((w) => previewOf(all.get(w.id)!)),
    ...source.listPreviews(),
  ]);
  const shown = (id: string): WorkoutDetail | null | undefined =>
    all.has(id) ? (visible.has(id) ? all.get(id)! : null) : undefined;
  return Object.freeze({
    snapshot: source.snapshot,
    collections: source.collections,
    listPreviews: () => previews,
    localCandidates: () => source.localCandidates(),
    readLocal: (id: string) => source.readLocal(id),
    getVersion: (id: string) => {
      const generated = shown(id);
      return generated === undefined ? source.getVersion(id) : generated;
    },
    getHistoricalVersion: (id: string) => all.get(id) ?? source.getHistoricalVersion(id),
    loadVersion: async (id: string) => {
      const generated = shown(id);
      if (generated !== undefined) return generated;
      return source.getVersion(id) ?? (await source.loadVersion(id)) ?? null;
    },
  });
}

let lastComposition: {
  readonly base: CatalogState;
  readonly workouts: readonly ComposableWorkout[];
  readonly composed: CatalogState;
} | null = null;

/** The catalog state with the rider's generated workouts; an unchanged pair gives the same object. */
export function composeCatalogState(
  state: CatalogState,
  generated: GeneratedCatalogView,
): CatalogState {
  if (state.kind !== "ready") return state;
  if (generated.status === "loading") return LOADING;
  if (generated.workouts.length === 0) return state;
  if (lastComposition?.base === state && lastComposition.workouts === generated.workouts)
    return lastComposition.composed;
  const composed: CatalogState = Object.freeze({
    kind: "ready",
    referenceOnly: false,
    source: composeCatalogSource(state.source, generated.workouts),
  });
  lastComposition = { base: state, workouts: generated.workouts, composed };
  return composed;
}
