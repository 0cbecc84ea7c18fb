import type { RideListing } from "../../finalizer/index";
import {
  localOptions,
  type LocalOptions,
  type QuickPreview,
  type QuickSource,
} from "../../program/options";
import type { LocalRide, WeeklyGoal } from "../../rider/schemas";
import type { StoreResult } from "../../storage/failures";
import { loadRideHistory } from "../history/view";

/** What the home screen shows once loaded; `goal` is null when the weekly goal cannot be read. */
export type HomeLoad<P extends QuickPreview> =
  | { readonly kind: "unreadable" }
  | {
      readonly kind: "ready";
      readonly rides: readonly LocalRide[];
      readonly goal: number | null;
      readonly options: LocalOptions<P>;
    };

/** Where the home screen reads from: the finalizer's ride list, the weekly goal and the catalog. */
export interface HomeSources<P extends QuickPreview> {
  listRides(): Promise<RideListing>;
  readGoal(): Promise<StoreResult<WeeklyGoal>>;
  readonly source: QuickSource<P>;
}

/** Reads the ride history and the weekly goal together, then the local options over a ready history. */
export async function loadHome<P extends QuickPreview>(
  sources: HomeSources<P>,
): Promise<HomeLoad<P>> {
  const [history, goal] = await Promise.all([
    loadRideHistory(() => sources.listRides()),
    sources.readGoal().catch(() => null),
  ]);
  if (history.kind !== "ready") return history;
  return {
    kind: "ready",
    rides: history.rides,
    goal: goal?.ok === true ? goal.value.minutes : null,
    options: await localOptions(sources.source, history.rides),
  };
}

/** How many starter workouts the ride tab offers without recent rides. */
export const START_STARTERS = 3;

/** The ride tab's start list: recent workouts, else up to three starters among the suggestions. */
export interface StartOptions<P extends QuickPreview> {
  readonly recent: readonly P[];
  readonly starters: readonly P[];
}

/** The start list from the ride history and the catalog; null when the history cannot be read. */
export async function loadStartOptions<P extends QuickPreview>(
  listRides: () => Promise<RideListing>,
  source: QuickSource<P>,
): Promise<StartOptions<P> | null> {
  const history = await loadRideHistory(listRides);
  if (history.kind !== "ready") return null;
  const options = await localOptions(source, history.rides);
  return {
    recent: options.recent,
    starters: options.suggestions
      .map((s) => s.item)
      .filter((item) => item.isStarter)
      .slice(0, START_STARTERS),
  };
}
