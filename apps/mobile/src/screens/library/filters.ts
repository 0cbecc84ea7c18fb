import type { SessionTimers } from "../../ble/types";
import type { DurationBand, PreviewSortKey } from "../../catalog/library";

/** What the library screen filters and sorts by. */
export interface LibraryFilterState {
  readonly searchText: string;
  readonly query: string;
  readonly zone: number | null;
  readonly band: DurationBand | null;
  readonly starterOnly: boolean;
  readonly mineOnly: boolean;
  readonly sort: PreviewSortKey;
  readonly sheetOpen: boolean;
}

/** A rider's change to the filters. */
export type LibraryFilterEvent =
  | { readonly kind: "type"; readonly text: string }
  | { readonly kind: "submit" }
  | { readonly kind: "settle" }
  | { readonly kind: "clear-search" }
  | { readonly kind: "zone"; readonly zone: number }
  | { readonly kind: "all-zones" }
  | { readonly kind: "toggle-mine" }
  | { readonly kind: "band"; readonly band: DurationBand | null }
  | { readonly kind: "toggle-starter" }
  | { readonly kind: "sort"; readonly sort: PreviewSortKey }
  | { readonly kind: "reset-sheet" }
  | { readonly kind: "reset-all" }
  | { readonly kind: "sheet"; readonly open: boolean };

/** Milliseconds after the last keystroke before the typed text becomes the query. */
export const SEARCH_DEBOUNCE_MS = 300;

/** The filters a library screen starts with. */
export const INITIAL_LIBRARY_FILTERS: LibraryFilterState = Object.freeze({
  searchText: "",
  query: "",
  zone: null,
  band: null,
  starterOnly: false,
  mineOnly: false,
  sort: "recommended",
  sheetOpen: false,
});

type Handlers = {
  [K in LibraryFilterEvent["kind"]]: (
    state: LibraryFilterState,
    event: Extract<LibraryFilterEvent, { kind: K }>,
  ) => LibraryFilterState;
};

const handlers = {
  type: (s, e) => ({ ...s, searchText: e.text }),
  submit: (s) => ({ ...s, query: s.searchText }),
  settle: (s) => ({ ...s, query: s.searchText }),
  "clear-search": (s) => ({ ...s, searchText: "", query: "" }),
  zone: (s, e) => ({ ...s, zone: e.zone, mineOnly: false }),
  "all-zones": (s) => ({ ...s, zone: null, mineOnly: false }),
  "toggle-mine": (s) => ({ ...s, mineOnly: !s.mineOnly }),
  band: (s, e) => ({ ...s, band: e.band }),
  "toggle-starter": (s) => ({ ...s, starterOnly: !s.starterOnly }),
  sort: (s, e) => ({ ...s, sort: e.sort }),
  "reset-sheet": (s) => ({ ...s, band: null, starterOnly: false, sort: "recommended" }),
  "reset-all": (s) => ({
    ...s,
    searchText: "",
    query: "",
    zone: null,
    band: null,
    starterOnly: false,
    mineOnly: false,
    sort: "recommended",
  }),
  sheet: (s, e) => ({ ...s, sheetOpen: e.open }),
} satisfies Handlers;

/** The filters after one event; pure. */
export function reduceLibraryFilters(
  state: LibraryFilterState,
  event: LibraryFilterEvent,
): LibraryFilterState {
  const handler = handlers[event.kind] as (
    s: LibraryFilterState,
    e: LibraryFilterEvent,
  ) => LibraryFilterState;
  return Object.freeze(handler(state, event));
}

/** The filter button's badge: a band, starter only and a non-default sort count; zone, mine and query do not. */
export function activeFilterCount(state: LibraryFilterState): number {
  return (
    (state.band !== null ? 1 : 0) +
    (state.starterOnly ? 1 : 0) +
    (state.sort !== "recommended" ? 1 : 0)
  );
}

/** Whether the sheet's reset clears anything. */
export function sheetResettable(state: LibraryFilterState): boolean {
  return activeFilterCount(state) > 0;
}

/** Mine only filters only while at least one generated workout is visible. */
export function effectiveMineOnly(state: LibraryFilterState, generatedVisible: boolean): boolean {
  return state.mineOnly && generatedVisible;
}

/** The library's filter state with the search debounce on injected timers. */
export interface LibraryFilters {
  subscribe(listener: () => void): () => void;
  snapshot(): LibraryFilterState;
  dispatch(event: LibraryFilterEvent): void;
  /** Cancels a pending debounce; later events still apply. */
  dispose(): void;
}

/** A filter store whose typed text becomes the query 300 ms after the last keystroke, or at once on submit. */
export function createLibraryFilters(timers: SessionTimers): LibraryFilters {
  let state = INITIAL_LIBRARY_FILTERS;
  let pending: unknown = null;
  const listeners = new Set<() => void>();

  const cancel = () => {
    if (pending !== null) timers.clearTimeout(pending);
    pending = null;
  };

  function apply(event: LibraryFilterEvent) {
    const next = reduceLibraryFilters(state, event);
    if (next === state) return;
    state = next;
    for (const listener of [...listeners]) listener();
  }

  return {
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    snapshot: () => state,
    dispatch(event) {
      if (event.kind === "type") {
        cancel();
        pending = timers.setTimeout(() => {
          pending = null;
          apply({ kind: "settle" });
        }, SEARCH_DEBOUNCE_MS);
      } else if (
        event.kind === "submit" ||
        event.kind === "clear-search" ||
        event.kind === "reset-all"
      ) {
        cancel();
      }
      apply(event);
    },
    dispose: cancel,
  };
}
