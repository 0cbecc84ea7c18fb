import { describe, expect, it } from "vitest";

import { canonicalSha256 } from "../digest/canonical";
import { sha256Text } from "../digest/sha256";
import {
  catalogManifestProjection,
  isCurrentVersion,
  parseCatalogBundle,
  type CatalogBundle,
  type CatalogBundleEntry,
} from "./bundle";
import small from "./small-bundle.json";

type Loose<T> = T extends string
  ? string
  : T extends boolean
    ? boolean | string
    : T extends readonly (infer U)[]
      ? Loose<U>[]
      : T extends object
        ? { -readonly [K in keyof T]: Loose<T[K]> }
        : T;
type Mutable = Loose<CatalogBundle>;

const fresh = (): Mutable => structuredClone(small) as Mutable;

function rehashed(bundle: Mutable): Mutable {
  bundle.manifestSha256 = canonicalSha256(
    catalogManifestProjection(bundle.workouts as CatalogBundleEntry[], bundle.collections),
    sha256Text,
  );
  return bundle;
}

/** Index of the workout that has an older version, and of its two entries (older first). */
function twoVersions(bundle: Mutable): [number, number] {
  const byWorkout = new Map<string, number[]>();
  bundle.workouts.forEach((e, i) =>
    byWorkout.set(e.workout.id, [...(byWorkout.get(e.workout.id) ?? []), i]),
  );
  const pair = [...byWorkout.values()].find((list) => list.length === 2)!;
  return [pair[0]!, pair[1]!];
}

const issuesOf = (bundle: unknown) => {
  const result = parseCatalogBundle(bundle, sha256Text);
  return result.ok ? [] : result.issues;
};

describe("parseCatalogBundle", () => {
  it("accepts the small generated bundle", () => {
    const result = parseCatalogBundle(fresh(), sha256Text);
    expect(result.ok).toBe(true);
  });

  it.each<[string, (b: Mutable) => void, string, string, string]>([
    [
      "format literal",
      (b) => (b.bundle = "corvanta-catalog-bundle@2"),
      "$.bundle",
      "format",
      "expected one of: corvanta-catalog-bundle@1",
    ],
    [
      "unknown source kind",
      (b) => (b.provenance.sourceKind = "scraped"),
      "$.provenance.sourceKind",
      "format",
      expect.stringContaining("unverified-source") as unknown as string,
    ],
    [
      "reference flag not a boolean",
      (b) => (b.provenance.referenceOnly = "yes"),
      "$.provenance.referenceOnly",
      "type",
      "expected a boolean",
    ],
    [
      "selection rule",
      (b) => (b.provenance.selectionRule = "all"),
      "$.provenance.selectionRule",
      "format",
      "expected one of: starter-v1+strata-v1",
    ],
    [
      "exclusion reason",
      (b) => (b.provenance.excluded = [{ sourceId: 3, reason: "ugly" }]),
      "$.provenance.excluded[0].reason",
      "format",
      "expected one of: parity, unsafe-text, invalid-content",
    ],
    [
      "nested preview",
      (b) => (b.workouts[2]!.preview.name = ""),
      "$.workouts[2].preview.name",
      "format",
      "expected a non-empty string",
    ],
  ])("reports a shape fault: %s", (_, mutate, path, code, message) => {
    const bundle = fresh();
    mutate(bundle);
    expect(issuesOf(bundle)).toContainEqual({ path, code, message });
  });

  it.each<[string, (b: Mutable) => string, string, string]>([
    [
      "repeated version id",
      (b) => {
        b.workouts[2]!.version.id = b.workouts[1]!.version.id;
        b.workouts[2]!.content.workoutVersionId = b.workouts[1]!.version.id;
        return "$.workouts[2].version.id";
      },
      "ownership",
      "duplicate version id",
    ],
    [
      "version of another workout",
      (b) => {
        b.workouts[1]!.version.catalogWorkoutId = b.workouts[0]!.workout.id;
        return "$.workouts[1].version.catalogWorkoutId";
      },
      "ownership",
      "version belongs to a different workout",
    ],
    [
      "content of another version",
      (b) => {
        b.workouts[1]!.content.workoutVersionId = b.workouts[0]!.version.id;
        return "$.workouts[1].content.workoutVersionId";
      },
      "ownership",
      "content belongs to a different version",
    ],
    [
      "content changed under its hash",
      (b) => {
        b.workouts[1]!.content.segments[0]!.startFtpPercent += 1;
        return "$.workouts[1].content.contentHash";
      },
      "ownership",
      "content hash does not match content",
    ],
    [
      "repeated version number",
      (b) => {
        const [older] = twoVersions(b);
        b.workouts[older]!.version.versionNumber = 2;
        return `$.workouts[${twoVersions(b)[1]}].version.versionNumber`;
      },
      "ownership",
      "duplicate version number",
    ],
    [
      "current version not the newest",
      (b) => {
        const [older, newer] = twoVersions(b);
        for (const i of [older, newer])
          b.workouts[i]!.workout.currentVersionId = b.workouts[older]!.version.id;
        return `$.workouts[${newer}].workout.currentVersionId`;
      },
      "ownership",
      "current version is not the newest version of the workout",
    ],
    [
      "availability disagreeing with the newest entry",
      (b) => {
        const [older] = twoVersions(b);
        b.workouts[older]!.workout.availability = "retired";
        return `$.workouts[${older}].workout.availability`;
      },
      "ownership",
      "entries of one workout disagree on its availability",
    ],
    [
      "collection naming a missing workout",
      (b) => {
        b.collections[0]!.items[1] = "01900000-0000-7000-8000-00000000dead";
        return "$.collections[0].items[1]";
      },
      "ownership",
      "collection references a missing workout",
    ],
    [
      "unverified source not reference-only",
      (b) => {
        b.provenance.referenceOnly = false;
        return "$.provenance.referenceOnly";
      },
      "ownership",
      "non-original sources must be reference-only",
    ],
    [
      "selected count",
      (b) => {
        b.provenance.selectedCount += 1;
        return "$.provenance.selectedCount";
      },
      "range",
      "selected count does not match workouts",
    ],
    [
      "starter collection",
      (b) => {
        b.collections[0]!.id = "01900000-0000-7000-8000-00000000beef";
        b.collections[0]!.title = "Otra";
        return "$.collections";
      },
      "ownership",
      "Starter collection is missing",
    ],
  ])("reports a cross-check fault: %s", (_, mutate, code, message) => {
    const bundle = fresh();
    const path = mutate(bundle);
    expect(issuesOf(rehashed(bundle))).toContainEqual({ path, code, message });
  });

  it("reports a stale manifest hash, and several faults together", () => {
    const stale = fresh();
    stale.collections[0]!.title = "Corvanta Starter (2)";
    expect(issuesOf(stale)).toEqual([
      {
        path: "$.manifestSha256",
        code: "ownership",
        message: "manifest hash does not match workouts and collections",
      },
    ]);
    const several = fresh();
    several.provenance.referenceOnly = false;
    several.provenance.selectedCount = 0;
    several.workouts[1]!.content.workoutVersionId = several.workouts[0]!.version.id;
    expect(issuesOf(rehashed(several)).map((i) => i.message)).toEqual([
      "content belongs to a different version",
      "non-original sources must be reference-only",
      "selected count does not match workouts",
    ]);
  });
});

describe("catalogManifestProjection", () => {
  it("ignores members outside the manifest", () => {
    const bundle = fresh();
    const before = canonicalSha256(
      catalogManifestProjection(bundle.workouts as CatalogBundleEntry[], bundle.collections),
      sha256Text,
    );
    const widened = (bundle.workouts as CatalogBundleEntry[]).map((entry) => ({
      ...entry,
      note: "x",
      preview: { ...entry.preview, subtitle: "y" },
      content: {
        ...entry.content,
        segments: entry.content.segments.map((s) => ({ ...s, cadence: 90 })),
      },
    }));
    const collections = bundle.collections.map((c) => ({ ...c, colour: "red" }));
    expect(canonicalSha256(catalogManifestProjection(widened, collections), sha256Text)).toBe(
      before,
    );
  });

  it("tells the current version from an older one", () => {
    const bundle = fresh();
    const [older, newer] = twoVersions(bundle);
    expect([
      isCurrentVersion(bundle.workouts[older] as CatalogBundleEntry),
      isCurrentVersion(bundle.workouts[newer] as CatalogBundleEntry),
    ]).toEqual([false, true]);
  });
});
