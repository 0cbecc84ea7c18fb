import type { RideContent } from "@corvanta/domain";
import type { QuickPreview } from "../../program/options";
import { versionNumber } from "../../program/testing";
import type { StudioDetail, StudioSource } from "./ports";

/** A catalog preview of `minutes` minutes at intensity factor `factor`. */
export function studioPreview(
  n: number,
  name: string,
  minutes: number,
  factor = 0.6,
  kind: "starter" | "generated" | "catalog" = "starter",
): QuickPreview {
  return {
    versionId: versionNumber(n),
    preview: { name, durationSeconds: minutes * 60, plannedIntensityFactor: factor },
    isStarter: kind === "starter",
    ...(kind === "generated" ? { isGenerated: true as const } : {}),
  };
}

/** A detail whose content carries `hash`. */
export const detailWithHash = (hash: string): StudioDetail => ({
  content: { contentHash: hash } as unknown as RideContent,
});

/** A source over previews whose details (by version id) are at hand without the network. */
export function studioSource(
  previews: QuickPreview[],
  details: Map<string, StudioDetail>,
): StudioSource {
  return {
    listPreviews: () => previews,
    localCandidates: async () => new Set(details.keys()),
    getVersion: () => null,
    readLocal: async (id) => details.get(id) ?? null,
  };
}
