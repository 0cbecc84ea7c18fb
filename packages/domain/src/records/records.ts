import {
  catalogWorkoutIdParser,
  consentReceiptIdParser,
  ftpRecordIdParser,
  privacyRequestIdParser,
  riderAccountIdParser,
  rideIdParser,
  rideRecordingIdParser,
  workoutCollectionIdParser,
  workoutVersionIdParser,
} from "../ids/uuid";
import { err, issue, ok, type Result, type ValidationIssue } from "../result/result";
import {
  arrayOf,
  atRoot,
  keyPath,
  narrowed,
  nonEmptyString,
  nonNegativeInteger,
  nullableOf,
  number,
  objectOf,
  optionalOf,
  positiveInteger,
  refined,
  string,
  wireOf,
  type Validator,
} from "../result/validators";
import { instantMs } from "../scalars/instant";
import {
  byteCountParser,
  catalogRevisionParser,
  intensityFactorParser,
  intensityPercentParser,
  kilojoulesParser,
  secondsParser,
  sha256HexParser,
  tssParser,
  utcInstantParser,
  wattsParser,
} from "../scalars/units";
import {
  catalogAvailabilityParser,
  catalogContentLocaleParser,
  consentActionParser,
  consentPurposeParser,
  ftpSourceParser,
  interfaceLocaleParser,
  pendingDeletionStateParser,
  privacyRequestKindParser,
  privacyRequestStateParser,
  rideDeliveryStateParser,
  rideOutcomeParser,
  rideRecordingStatusParser,
  unitSystemParser,
  workoutVersionStatusParser,
} from "./vocabularies";

export type Parsed<V> = V extends Validator<infer T> ? T : never;

const riderProfileShape = {
  accountId: riderAccountIdParser,
  currentFtpRecordId: nullableOf(ftpRecordIdParser),
  unitSystem: unitSystemParser,
  interfaceLocale: interfaceLocaleParser,
  displayName: optionalOf(nonEmptyString),
  profileRevision: positiveInteger,
};
export const riderProfileParser = objectOf(riderProfileShape);
export type RiderProfile = Parsed<typeof riderProfileParser>;
export const parseRiderProfile = atRoot(riderProfileParser);
export const toWireRiderProfile: (r: RiderProfile) => RiderProfile = wireOf(riderProfileShape);

export const riderAccountRefParser = objectOf({ accountId: riderAccountIdParser });
export type RiderAccountRef = Parsed<typeof riderAccountRefParser>;
export const parseRiderAccountRef = atRoot(riderAccountRefParser);

const ftpRecordShape = {
  id: ftpRecordIdParser,
  riderId: riderAccountIdParser,
  watts: wattsParser,
  recordedAt: utcInstantParser,
  source: ftpSourceParser,
};
export const ftpRecordParser = objectOf(ftpRecordShape);
export type FtpRecord = Parsed<typeof ftpRecordParser>;
export const parseFtpRecord = atRoot(ftpRecordParser);
export const toWireFtpRecord: (r: FtpRecord) => FtpRecord = wireOf(ftpRecordShape);

const ftpSuggestionShape = {
  watts: wattsParser,
  ruleVersion: positiveInteger,
  computedFromRideId: rideIdParser,
};
export const ftpSuggestionParser = objectOf(ftpSuggestionShape);
export type FtpSuggestion = Parsed<typeof ftpSuggestionParser>;
export const parseFtpSuggestion = atRoot(ftpSuggestionParser);
export const toWireFtpSuggestion: (r: FtpSuggestion) => FtpSuggestion = wireOf(ftpSuggestionShape);

export const catalogWorkoutParser = objectOf({
  id: catalogWorkoutIdParser,
  currentVersionId: nullableOf(workoutVersionIdParser),
  availability: catalogAvailabilityParser,
});
export type CatalogWorkout = Parsed<typeof catalogWorkoutParser>;
export const parseCatalogWorkout = atRoot(catalogWorkoutParser);

export const workoutVersionParser = objectOf({
  id: workoutVersionIdParser,
  catalogWorkoutId: catalogWorkoutIdParser,
  versionNumber: positiveInteger,
  status: workoutVersionStatusParser,
});
export type WorkoutVersion = Parsed<typeof workoutVersionParser>;
export const parseWorkoutVersion = atRoot(workoutVersionParser);

export const workoutVersionPreviewParser = objectOf({
  name: nonEmptyString,
  description: string,
  contentLocale: catalogContentLocaleParser,
  durationSeconds: secondsParser,
  plannedTss: tssParser,
  plannedIntensityFactor: intensityFactorParser,
});
export type WorkoutVersionPreview = Parsed<typeof workoutVersionPreviewParser>;
export const parseWorkoutVersionPreview = atRoot(workoutVersionPreviewParser);

export const workoutCollectionParser = refined(
  objectOf({
    id: workoutCollectionIdParser,
    title: nonEmptyString,
    items: arrayOf(catalogWorkoutIdParser),
  }),
  (collection, path) => {
    const seen = new Set<string>();
    const issues: ValidationIssue[] = [];
    collection.items.forEach((item, index) => {
      if (seen.has(item)) {
        issues.push(
          issue(
            keyPath(keyPath(path, "items"), index),
            "format",
            "duplicate catalog workout in collection",
          ),
        );
      }
      seen.add(item);
    });
    return issues;
  },
);
export type WorkoutCollection = Parsed<typeof workoutCollectionParser>;
export const parseWorkoutCollection = atRoot(workoutCollectionParser);

const literalTrue: Validator<true> = (value, path) =>
  value === true ? ok(true) : err([issue(path, "type", "expected literal true")]);

const catalogSnapshotShape = {
  revision: catalogRevisionParser,
  manifestSha256: sha256HexParser,
  complete: literalTrue,
};
export const catalogSnapshotParser = objectOf(catalogSnapshotShape);
export type CatalogSnapshot = Parsed<typeof catalogSnapshotParser>;
export const parseCatalogSnapshot = atRoot(catalogSnapshotParser);
export const toWireCatalogSnapshot: (r: CatalogSnapshot) => CatalogSnapshot =
  wireOf(catalogSnapshotShape);

export const catalogPublicationRefParser = objectOf({ revision: catalogRevisionParser });
export type CatalogPublicationRef = Parsed<typeof catalogPublicationRefParser>;
export const parseCatalogPublicationRef = atRoot(catalogPublicationRefParser);

const ratioParser = narrowed(
  number,
  (value) => value >= 0 && value <= 1,
  "range",
  "expected a ratio between 0 and 1",
);
const metricParser = narrowed(
  number,
  (value) => value >= 0,
  "range",
  "expected a non-negative metric",
);

const rideSummaryShape = {
  avgWatts: metricParser,
  normalizedWatts: metricParser,
  maxWatts: metricParser,
  intensityFactor: intensityFactorParser,
  tss: tssParser,
  kilojoules: kilojoulesParser,
};
const rideFileShape = { byteCount: byteCountParser, sha256: sha256HexParser };
const rideShape = {
  id: rideIdParser,
  riderId: riderAccountIdParser,
  workoutVersionId: workoutVersionIdParser,
  ftpRecordId: ftpRecordIdParser,
  outcome: rideOutcomeParser,
  intensityPercent: intensityPercentParser,
  startedAt: utcInstantParser,
  endedAt: utcInstantParser,
  completionRatio: ratioParser,
  summary: objectOf(rideSummaryShape),
  ftpSuggestion: optionalOf(ftpSuggestionParser),
  rideFile: objectOf(rideFileShape),
};

export const rideParser = refined(objectOf(rideShape), (ride, path) => {
  const issues: ValidationIssue[] = [];
  if (instantMs(ride.endedAt) <= instantMs(ride.startedAt)) {
    issues.push(issue(keyPath(path, "endedAt"), "range", "expected endedAt to be after startedAt"));
  }
  const ratioPath = keyPath(path, "completionRatio");
  if (ride.outcome === "completed" && ride.completionRatio !== 1) {
    issues.push(issue(ratioPath, "range", "expected completionRatio 1 for a completed ride"));
  }
  if (ride.outcome === "ended_early" && !(ride.completionRatio > 0 && ride.completionRatio < 1)) {
    issues.push(
      issue(
        ratioPath,
        "range",
        "expected completionRatio strictly between 0 and 1 for an ended-early ride",
      ),
    );
  }
  const summaryPath = keyPath(path, "summary");
  if (ride.summary.avgWatts > ride.summary.maxWatts) {
    issues.push(
      issue(keyPath(summaryPath, "avgWatts"), "range", "expected avgWatts to be at most maxWatts"),
    );
  }
  if (ride.summary.normalizedWatts > ride.summary.maxWatts) {
    issues.push(
      issue(
        keyPath(summaryPath, "normalizedWatts"),
        "range",
        "expected normalizedWatts to be at most maxWatts",
      ),
    );
  }
  if (ride.ftpSuggestion !== undefined && ride.ftpSuggestion.computedFromRideId !== ride.id) {
    issues.push(
      issue(
        keyPath(keyPath(path, "ftpSuggestion"), "computedFromRideId"),
        "ownership",
        "expected the suggestion to be computed from this ride",
      ),
    );
  }
  return issues;
});
export type Ride = Parsed<typeof rideParser>;
export type RideSummary = Ride["summary"];
export type RideFile = Ride["rideFile"];
export const parseRide = atRoot(rideParser);
const wireRideFields = wireOf(rideShape);
const wireRideSummary = wireOf(rideSummaryShape);
const wireRideFile = wireOf(rideFileShape);
export const toWireRide = (r: Ride): Ride =>
  wireRideFields({
    ...r,
    summary: wireRideSummary(r.summary),
    ftpSuggestion: r.ftpSuggestion === undefined ? undefined : toWireFtpSuggestion(r.ftpSuggestion),
    rideFile: wireRideFile(r.rideFile),
  });

const rideRecordingShape = {
  id: rideRecordingIdParser,
  riderId: riderAccountIdParser,
  workoutVersionId: workoutVersionIdParser,
  ftpRecordId: ftpRecordIdParser,
  startedAt: utcInstantParser,
  status: rideRecordingStatusParser,
};
export const rideRecordingParser = objectOf(rideRecordingShape);
export type RideRecording = Parsed<typeof rideRecordingParser>;
export const parseRideRecording = atRoot(rideRecordingParser);
export const toWireRideRecording: (r: RideRecording) => RideRecording = wireOf(rideRecordingShape);

const pendingRideShape = { rideId: rideIdParser, deliveryState: rideDeliveryStateParser };
export const pendingRideParser = objectOf(pendingRideShape);
export type PendingRide = Parsed<typeof pendingRideParser>;
export const parsePendingRide = atRoot(pendingRideParser);
export const toWirePendingRide: (r: PendingRide) => PendingRide = wireOf(pendingRideShape);

const pendingDeletionShape = {
  rideId: rideIdParser,
  riderId: riderAccountIdParser,
  state: pendingDeletionStateParser,
};
export const pendingDeletionParser = objectOf(pendingDeletionShape);
export type PendingDeletion = Parsed<typeof pendingDeletionParser>;
export const parsePendingDeletion = atRoot(pendingDeletionParser);
export const toWirePendingDeletion: (r: PendingDeletion) => PendingDeletion =
  wireOf(pendingDeletionShape);

const consentReceiptShape = {
  id: consentReceiptIdParser,
  riderId: riderAccountIdParser,
  purpose: consentPurposeParser,
  policyVersion: positiveInteger,
  policyHash: sha256HexParser,
  locale: interfaceLocaleParser,
  action: consentActionParser,
  recordedAt: utcInstantParser,
  clientRelease: nonEmptyString,
  authenticationEvidence: nonEmptyString,
};
export const consentReceiptParser = objectOf(consentReceiptShape);
export type ConsentReceipt = Parsed<typeof consentReceiptParser>;
export const parseConsentReceipt = atRoot(consentReceiptParser);
export const toWireConsentReceipt: (r: ConsentReceipt) => ConsentReceipt =
  wireOf(consentReceiptShape);

export const privacyRequestParser = objectOf({
  id: privacyRequestIdParser,
  riderId: riderAccountIdParser,
  kind: privacyRequestKindParser,
  state: privacyRequestStateParser,
  receivedAt: utcInstantParser,
});
export type PrivacyRequest = Parsed<typeof privacyRequestParser>;
export const parsePrivacyRequest = atRoot(privacyRequestParser);

export const releaseRevisionsParser = objectOf({
  schema: nonNegativeInteger,
  catalog: nonNegativeInteger,
  privacy: objectOf({ revision: positiveInteger, sha256: sha256HexParser }),
});
export type ReleaseRevisions = Parsed<typeof releaseRevisionsParser>;
export const parseReleaseRevisions = atRoot(releaseRevisionsParser);

export interface RideRefsInput {
  readonly ride: unknown;
  readonly ftpRecord: unknown;
  readonly riderScope: unknown;
}

export function parseRideWithRefs(input: RideRefsInput): Result<Ride> {
  const ride = rideParser(input.ride, "$.ride");
  const ftpRecord = ftpRecordParser(input.ftpRecord, "$.ftpRecord");
  const scope = riderAccountIdParser(input.riderScope, "$.riderScope");
  if (!ride.ok || !ftpRecord.ok || !scope.ok) {
    return err([ride, ftpRecord, scope].flatMap((r) => (r.ok ? [] : r.issues)));
  }
  const issues: ValidationIssue[] = [];
  if (ride.value.riderId !== scope.value) {
    issues.push(issue("$.ride.riderId", "ownership", "ride does not belong to the rider scope"));
  }
  if (ftpRecord.value.riderId !== scope.value) {
    issues.push(
      issue("$.ftpRecord.riderId", "ownership", "ftp record does not belong to the rider scope"),
    );
  }
  if (ride.value.ftpRecordId !== ftpRecord.value.id) {
    issues.push(issue("$.ride.ftpRecordId", "ownership", "ride references a different ftp record"));
  }
  return issues.length > 0 ? err(issues) : ride;
}

export interface PotentialDuplicate {
  readonly firstRideId: string;
  readonly secondRideId: string;
}

export function detectPotentialDuplicate(first: Ride, second: Ride): PotentialDuplicate | null {
  if (first.id === second.id || first.riderId !== second.riderId) return null;
  const overlaps =
    instantMs(first.startedAt) < instantMs(second.endedAt) &&
    instantMs(second.startedAt) < instantMs(first.endedAt);
  return overlaps ? Object.freeze({ firstRideId: first.id, secondRideId: second.id }) : null;
}
