import { parseWorkoutVersionId } from "@corvanta/domain";

import type { CatalogState } from "./types";

/** A version id's workout name: undefined while the catalog loads, null when no version has that id. */
export function historicalWorkoutName(
  state: CatalogState,
): (versionId: string) => string | null | undefined {
  return (versionId) => {
    if (state.kind === "loading") return undefined;
    if (state.kind !== "ready") return null;
    return state.source.getHistoricalVersion(versionId)?.preview.name ?? null;
  };
}

/** Whether rides of a version may go to the cloud: a version id the ready catalog knows by name. */
export function isUploadableVersion(state: CatalogState): (versionId: string) => boolean {
  return (versionId) =>
    parseWorkoutVersionId(versionId).ok &&
    state.kind === "ready" &&
    state.source.getHistoricalVersion(versionId) !== null;
}
