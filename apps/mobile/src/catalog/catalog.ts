import { useEffect, useState, useSyncExternalStore } from "react";

import { getRuntimeConfig, type AppVariant } from "../config";
import { catalogIndex } from "./generated/catalogIndex";
import { composeCatalogState, NO_GENERATED_WORKOUTS, type GeneratedCatalogView } from "./compose";
import { decodeCatalogIndex, initialCatalogState } from "./decode";
import type { SessionCache } from "./sessionCache";
import type { SessionCacheProvider } from "./source";
import type { CatalogIndexModule, CatalogState } from "./types";

let cacheProvider: SessionCacheProvider = () => null;
const memoized = new Map<AppVariant, CatalogState>();
let indexModule: CatalogIndexModule = catalogIndex;
/** The rider's generated workouts as the catalog reads and follows them. */
export interface GeneratedCatalogSource {
  getSnapshot(): GeneratedCatalogView;
  subscribe(listener: () => void): () => void;
}

const NO_GENERATED_SOURCE: GeneratedCatalogSource = {
  getSnapshot: () => NO_GENERATED_WORKOUTS,
  subscribe: () => () => undefined,
};
let generated: GeneratedCatalogSource = NO_GENERATED_SOURCE;

/** Installs the function that gives the current session cache (a start-up module installs it). */
export function setCatalogCacheProvider(provider: () => SessionCache | null): void {
  cacheProvider = provider;
}

/** Installs what the catalog composes with: the rider's generated workouts (a start-up module installs it). */
export function setGeneratedCatalogView(source: GeneratedCatalogSource): void {
  generated = source;
}

/** The memoized state of a variant, or undefined before its first decoding. */
export function getMemoizedCatalog(
  variant: AppVariant = getRuntimeConfig().variant,
): CatalogState | undefined {
  return memoized.get(variant);
}

/** The catalog of a variant, decoded on the first call and kept (ready or unavailable) for good. */
export function getCatalog(variant: AppVariant = getRuntimeConfig().variant): CatalogState {
  const known = memoized.get(variant);
  if (known) return known;
  const state = decodeCatalogIndex(indexModule, () => cacheProvider());
  memoized.set(variant, state);
  return state;
}

/** The catalog composed with the generated workouts, outside the interface. */
export function currentCatalog(variant: AppVariant = getRuntimeConfig().variant): CatalogState {
  return composeCatalogState(getCatalog(variant), generated.getSnapshot());
}

/**
 * The composed catalog for a screen: the memoized state or "loading" at first, the decoding after a
 * zero-delay timer so the first frame is drawn before the index is inflated.
 */
export function useCatalog(): CatalogState {
  const [state, setState] = useState<CatalogState>(
    () => getMemoizedCatalog() ?? initialCatalogState,
  );
  const view = useSyncExternalStore(generated.subscribe, generated.getSnapshot);
  useEffect(() => {
    if (state.kind !== "loading") return;
    let live = true;
    const timer = setTimeout(() => {
      const decoded = getCatalog();
      if (live) setState(decoded);
    }, 0);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [state]);
  return composeCatalogState(state, view);
}

/** Replaces the embedded index and forgets every decoding; for tests. */
export function replaceCatalogIndexForTesting(module: CatalogIndexModule): void {
  indexModule = module;
  memoized.clear();
}
