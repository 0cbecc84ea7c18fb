export {
  getCatalog,
  getMemoizedCatalog,
  currentCatalog,
  useCatalog,
  setCatalogCacheProvider,
  setGeneratedCatalogView,
} from "./catalog";
export { initialCatalogState, decodeCatalogIndex } from "./decode";
export { indexedSource } from "./source";
export type { IndexRefusal, SessionCacheProvider } from "./source";
export {
  composeCatalogState,
  composeCatalogSource,
  generatedWorkoutDetail,
  NO_GENERATED_WORKOUTS,
} from "./compose";
export type { ComposableWorkout, GeneratedCatalogView } from "./compose";
export type { GeneratedCatalogSource } from "./catalog";
export { createSessionCache, SESSION_MEMORY_LIMIT } from "./sessionCache";
export type { SessionCache, SessionCacheDependencies } from "./sessionCache";
export { verifiedDetail } from "./verify";
export { downloadCatalogSession, CATALOG_DOWNLOAD_TIMEOUT_MS } from "./download";
export { connectCatalogCache, currentSessionCache } from "./current";
export type { CatalogCachePorts } from "./current";
export { createCurrentSessionCache, catalogCacheFolder } from "./currentCache";
export {
  DURATION_BANDS,
  PREVIEW_SORT_KEYS,
  normalizeForSearch,
  durationBand,
  filterPreviews,
  sortPreviews,
} from "./library";
export type { DurationBand, PreviewFilter, PreviewSortKey } from "./library";
export { historicalWorkoutName, isUploadableVersion } from "./names";
export { CatalogLoadError, catalogFailureMessage } from "./types";
export type {
  CatalogFailure,
  CatalogIndexModule,
  CatalogPreview,
  CatalogResult,
  CatalogSession,
  CatalogSource,
  CatalogState,
  GeneratedPreview,
  HistoricalVersion,
  LibraryPreview,
  WorkoutDetail,
} from "./types";
