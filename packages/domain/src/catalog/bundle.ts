import { canonicalSha256 } from "../digest/canonical";
import { rideContentParser, verifyContentHash } from "../content/rideContent";
import {
  catalogWorkoutParser,
  workoutCollectionParser,
  workoutVersionParser,
  workoutVersionPreviewParser,
  type Parsed,
  type WorkoutCollection,
} from "../records/records";
import { err, issue, ok, type Result, type ValidationIssue } from "../result/result";
import {
  arrayOf,
  boolean,
  integer,
  keyPath,
  literalUnion,
  nonNegativeInteger,
  objectOf,
  string,
  type Validator,
} from "../result/validators";
import { sha256HexParser } from "../scalars/units";
import { zoneFocusParser } from "../workout/zones";

/** Id of the collection every build carries: the starter sessions. */
export const STARTER_COLLECTION_ID = "28770bf9-a804-7f49-947f-98a49d7e18c5";
/** Title of the starter collection. */
export const STARTER_COLLECTION_TITLE = "Corvanta Starter";
/** Format literal of a catalog bundle. */
export const CATALOG_BUNDLE_FORMAT = "corvanta-catalog-bundle@1";
/** Where a bundle's workouts came from; only the first is the original catalog. */
export const CATALOG_SOURCE_KINDS = Object.freeze([
  "original-talvex-catalog",
  "legacy-sample-source",
  "unverified-source",
] as const);

const ORIGINAL_SOURCE = CATALOG_SOURCE_KINDS[0];

function literal<const V extends string>(value: V): Validator<V> {
  return literalUnion([value] as const, "format");
}

const provenanceParser = objectOf({
  sourceKind: literalUnion(CATALOG_SOURCE_KINDS, "format"),
  sourceSha256: sha256HexParser,
  sourceExportedAt: string,
  sourceRowCount: nonNegativeInteger,
  selectionRule: literal("starter-v1+strata-v1"),
  toolVersion: literal("1"),
  referenceOnly: boolean,
  selectedCount: nonNegativeInteger,
  excluded: arrayOf(
    objectOf({
      sourceId: integer,
      reason: literalUnion(["parity", "unsafe-text", "invalid-content"] as const, "format"),
    }),
  ),
});

const entryParser = objectOf({
  workout: catalogWorkoutParser,
  version: workoutVersionParser,
  preview: workoutVersionPreviewParser,
  zoneFocus: zoneFocusParser,
  content: rideContentParser,
});

const bundleParser = objectOf({
  bundle: literal(CATALOG_BUNDLE_FORMAT),
  provenance: provenanceParser,
  manifestSha256: sha256HexParser,
  workouts: arrayOf(entryParser),
  collections: arrayOf(workoutCollectionParser),
});

/** One workout version of a bundle with its workout, preview and content. */
export type CatalogBundleEntry = Parsed<typeof entryParser>;
/** A parsed catalog bundle. */
export type CatalogBundle = Parsed<typeof bundleParser>;
/** Where a bundle's workouts came from. */
export type CatalogProvenance = Parsed<typeof provenanceParser>;

/** Whether the entry is the version its workout names as current. */
export function isCurrentVersion(entry: CatalogBundleEntry): boolean {
  return entry.workout.currentVersionId === entry.version.id;
}

function pick<T extends object, K extends keyof T>(value: T, keys: readonly K[]): Pick<T, K> {
  const out = {} as Pick<T, K>;
  for (const key of keys) if (value[key] !== undefined) out[key] = value[key];
  return out;
}

/** Exactly the members the manifest hash covers; any other member leaves the hash unchanged. */
export function catalogManifestProjection(
  workouts: readonly CatalogBundleEntry[],
  collections: readonly WorkoutCollection[],
): unknown {
  return {
    workouts: workouts.map((entry) => ({
      workout: pick(entry.workout, ["id", "currentVersionId", "availability"]),
      version: pick(entry.version, ["id", "catalogWorkoutId", "versionNumber", "status"]),
      preview: pick(entry.preview, [
        "name",
        "description",
        "contentLocale",
        "durationSeconds",
        "plannedTss",
        "plannedIntensityFactor",
      ]),
      zoneFocus: entry.zoneFocus,
      content: {
        workoutVersionId: entry.content.workoutVersionId,
        contentSchemaVersion: entry.content.contentSchemaVersion,
        segments: entry.content.segments.map((s) =>
          pick(s, ["startTick", "durationSeconds", "startFtpPercent", "endFtpPercent"]),
        ),
        ...(entry.content.timedInstructions === undefined
          ? {}
          : {
              timedInstructions: entry.content.timedInstructions.map((t) =>
                pick(t, ["tickSeconds", "text"]),
              ),
            }),
        ...(entry.content.ftpAssessmentProtocol === undefined
          ? {}
          : {
              ftpAssessmentProtocol: pick(entry.content.ftpAssessmentProtocol, [
                "protocolVersion",
                "scoredIntervalStartTick",
                "scoredIntervalEndTick",
                "rule",
              ]),
            }),
        contentHash: entry.content.contentHash,
      },
    })),
    collections: collections.map((c) => pick(c, ["id", "title", "items"])),
  };
}

function entryIssues(
  workouts: readonly CatalogBundleEntry[],
  sha256Text: (text: string) => string,
): ValidationIssue[] {
  const issues: ValidationIssue[] = [];
  const seen = new Set<string>();
  workouts.forEach((entry, index) => {
    const at = (member: string, field: string) =>
      keyPath(keyPath(keyPath(keyPath("$", "workouts"), index), member), field);
    if (seen.has(entry.version.id))
      issues.push(issue(at("version", "id"), "ownership", "duplicate version id"));
    seen.add(entry.version.id);
    if (entry.version.catalogWorkoutId !== entry.workout.id) {
      issues.push(
        issue(
          at("version", "catalogWorkoutId"),
          "ownership",
          "version belongs to a different workout",
        ),
      );
    }
    if (entry.content.workoutVersionId !== entry.version.id) {
      issues.push(
        issue(
          at("content", "workoutVersionId"),
          "ownership",
          "content belongs to a different version",
        ),
      );
    }
    if (!verifyContentHash(entry.content, sha256Text).ok) {
      issues.push(
        issue(at("content", "contentHash"), "ownership", "content hash does not match content"),
      );
    }
  });
  return issues;
}

function workoutIssues(workouts: readonly CatalogBundleEntry[]): ValidationIssue[] {
  const issues: ValidationIssue[] = [];
  const groups = new Map<string, number[]>();
  workouts.forEach((entry, index) => {
    const group = groups.get(entry.workout.id);
    if (group) group.push(index);
    else groups.set(entry.workout.id, [index]);
  });
  const at = (index: number, member: string, field: string) =>
    keyPath(keyPath(keyPath(keyPath("$", "workouts"), index), member), field);
  for (const indexes of groups.values()) {
    const numbers = new Set<number>();
    let newest = indexes[0]!;
    for (const index of indexes) {
      const number = workouts[index]!.version.versionNumber;
      if (numbers.has(number))
        issues.push(
          issue(at(index, "version", "versionNumber"), "ownership", "duplicate version number"),
        );
      numbers.add(number);
      if (number > workouts[newest]!.version.versionNumber) newest = index;
    }
    const newestEntry = workouts[newest]!;
    for (const index of indexes) {
      if (workouts[index]!.workout.currentVersionId !== newestEntry.version.id) {
        issues.push(
          issue(
            at(index, "workout", "currentVersionId"),
            "ownership",
            "current version is not the newest version of the workout",
          ),
        );
      }
    }
    for (const index of indexes) {
      if (workouts[index]!.workout.availability !== newestEntry.workout.availability) {
        issues.push(
          issue(
            at(index, "workout", "availability"),
            "ownership",
            "entries of one workout disagree on its availability",
          ),
        );
      }
    }
  }
  return issues;
}

function bundleIssues(
  bundle: CatalogBundle,
  sha256Text: (text: string) => string,
): ValidationIssue[] {
  const issues = [...entryIssues(bundle.workouts, sha256Text), ...workoutIssues(bundle.workouts)];
  const workoutIds = new Set(bundle.workouts.map((entry) => entry.workout.id));
  bundle.collections.forEach((collection, c) => {
    collection.items.forEach((item, k) => {
      if (!workoutIds.has(item)) {
        issues.push(
          issue(
            keyPath(keyPath(keyPath(keyPath("$", "collections"), c), "items"), k),
            "ownership",
            "collection references a missing workout",
          ),
        );
      }
    });
  });
  if (bundle.provenance.sourceKind !== ORIGINAL_SOURCE && !bundle.provenance.referenceOnly) {
    issues.push(
      issue(
        "$.provenance.referenceOnly",
        "ownership",
        "non-original sources must be reference-only",
      ),
    );
  }
  if (bundle.provenance.selectedCount !== bundle.workouts.length) {
    issues.push(
      issue("$.provenance.selectedCount", "range", "selected count does not match workouts"),
    );
  }
  const hasStarter = bundle.collections.some(
    (c) => c.id === STARTER_COLLECTION_ID || c.title === STARTER_COLLECTION_TITLE,
  );
  if (!hasStarter)
    issues.push(issue("$.collections", "ownership", "Starter collection is missing"));
  const manifest = canonicalSha256(
    catalogManifestProjection(bundle.workouts, bundle.collections),
    sha256Text,
  );
  if (manifest !== bundle.manifestSha256) {
    issues.push(
      issue(
        "$.manifestSha256",
        "ownership",
        "manifest hash does not match workouts and collections",
      ),
    );
  }
  return issues;
}

/** Checks a build-time catalog bundle: its shape, then every cross check; all issues together. */
export function parseCatalogBundle(
  value: unknown,
  sha256Text: (text: string) => string,
): Result<CatalogBundle> {
  const shaped = bundleParser(value, "$");
  if (!shaped.ok) return shaped;
  const issues = bundleIssues(shaped.value, sha256Text);
  return issues.length > 0 ? err(issues) : ok(shaped.value);
}
