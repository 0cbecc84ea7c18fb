import type {
  CatalogSnapshot,
  RideContent,
  WorkoutCollection,
  WorkoutVersionPreview,
} from "@corvanta/domain";

/** The embedded index: standard base64 of a gzip stream of the index JSON. */
export interface CatalogIndexModule {
  readonly gzip: string;
}

/** One catalog workout version as the library lists it. */
export interface CatalogPreview {
  readonly versionId: string;
  readonly preview: WorkoutVersionPreview;
  readonly zoneFocus: number;
  readonly isStarter: boolean;
  readonly bars: readonly number[];
  readonly contentHash: string;
  readonly intervalsHash: string;
}

/** A rider's generated workout as composed lists show it. */
export interface GeneratedPreview {
  readonly versionId: string;
  readonly preview: WorkoutVersionPreview;
  readonly zoneFocus: number;
  readonly isStarter: false;
  readonly isGenerated: true;
}

/** An element of a composed preview list. */
export type LibraryPreview = CatalogPreview | GeneratedPreview;

/** A session's ride content and its opaque intervals. */
export interface CatalogSession {
  readonly content: unknown;
  readonly intervals: readonly unknown[];
}

/** Everything a screen needs to show or ride one workout version. */
export interface WorkoutDetail {
  readonly version: { readonly id: string };
  readonly preview: WorkoutVersionPreview;
  readonly zoneFocus: number;
  readonly content: RideContent;
  readonly intervals?: readonly unknown[];
  readonly isGenerated?: true;
}

/** What a version the rider may have ridden is called. */
export interface HistoricalVersion {
  readonly preview: { readonly name: string };
}

/** The one object every screen and service asks for workouts. */
export interface CatalogSource {
  readonly snapshot: CatalogSnapshot;
  readonly collections: readonly WorkoutCollection[];
  /** The previews in list order: the same array on every call. */
  listPreviews(): readonly LibraryPreview[];
  /** Version ids whose sessions are at hand without the network (starters excluded). */
  localCandidates(): Promise<ReadonlySet<string>>;
  /** The detail when it can be had without the network, else null. */
  readLocal(versionId: string): Promise<WorkoutDetail | null>;
  /** The detail when it is already in memory, else null. */
  getVersion(versionId: string): WorkoutDetail | null;
  /** The name of any current, retired or generated version, else null. */
  getHistoricalVersion(versionId: string): HistoricalVersion | null;
  /** The detail, downloaded when needed; null for an unknown id; rejects with a `CatalogLoadError`. */
  loadVersion(versionId: string): Promise<WorkoutDetail | null>;
}

/** The catalog as screens read it. */
export type CatalogState =
  | { readonly kind: "loading" }
  | { readonly kind: "ready"; readonly referenceOnly: false; readonly source: CatalogSource }
  | { readonly kind: "unavailable"; readonly reason: "invalid-bundle" };

/** Why a session could not be had. */
export type CatalogFailure =
  | { readonly kind: "signed-in-rider-required" }
  | { readonly kind: "rider-changed" }
  | { readonly kind: "download-timed-out" }
  | { readonly kind: "version-unavailable" }
  | { readonly kind: "invalid-session" }
  | { readonly kind: "integrity-mismatch" };

/** A catalog value or why it could not be had. */
export type CatalogResult<T> =
  | { readonly ok: true; readonly value: T }
  | { readonly ok: false; readonly failure: CatalogFailure };

const MESSAGES = {
  "signed-in-rider-required": "Signed-in rider required",
  "rider-changed": "Rider changed",
  "download-timed-out": "Catalog download timed out",
  "version-unavailable": "Catalog version unavailable",
  "invalid-session": "Invalid session",
  "integrity-mismatch": "Session integrity mismatch",
} as const satisfies { [K in CatalogFailure["kind"]]: string };

/** The fixed English text of a catalog failure. */
export function catalogFailureMessage(failure: CatalogFailure): string {
  return MESSAGES[failure.kind];
}

/** The rejection of `loadVersion`: the failure's text as message, the failure itself alongside. */
export class CatalogLoadError extends Error {
  readonly failure: CatalogFailure;
  constructor(failure: CatalogFailure) {
    super(catalogFailureMessage(failure));
    this.name = "CatalogLoadError";
    this.failure = failure;
  }
}

/** The failed result of a kind. */
export const catalogFailed = <T>(kind: CatalogFailure["kind"]): CatalogResult<T> => ({
  ok: false,
  failure: { kind } as CatalogFailure,
});
