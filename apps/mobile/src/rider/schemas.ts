import {
  arrayOf,
  atRoot,
  integer,
  issue,
  literalUnion,
  nonNegativeInteger,
  nonNegativeNumber,
  nullableOf,
  objectOf,
  optionalOf,
  pendingDeletionParser,
  positiveInteger,
  refined,
  rideContentParser,
  rideIdParser,
  rideRecordingParser,
  riderAccountIdParser,
  riderProfileParser,
  secondsParser,
  sha256HexParser,
  string,
  ftpRecordParser,
  intensityFactorParser,
  consentReceiptIdParser,
  tssParser,
  utcInstantParser,
  workoutVersionIdParser,
  ftpRecordIdParser,
  zoneFocusParser,
  type Parsed,
  type Result,
  type Validator,
  type ValidationIssue,
  keyPath,
} from "@corvanta/domain";

export { riderAccountIdParser, utcInstantParser, sha256HexParser };

export const asParser =
  <T>(parse: (value: unknown) => Result<T>): Validator<T> =>
  (value) =>
    parse(value);

// Refuses a second entry with the same key, at the later entry's path.
function uniqueBy<T>(
  validator: Validator<readonly T[]>,
  key: (item: T) => string,
  message: string,
) {
  return refined(validator, (items, path) => {
    const seen = new Set<string>();
    const issues: ValidationIssue[] = [];
    items.forEach((item, index) => {
      const k = key(item);
      if (seen.has(k)) issues.push(issue(keyPath(path, index), "format", message));
      seen.add(k);
    });
    return issues;
  });
}

export const rootPayloadParser = objectOf({ activePartitionId: riderAccountIdParser });
export const partitionPayloadParser = objectOf({
  partitionId: riderAccountIdParser,
  createdAt: utcInstantParser,
});
export const accountBindingParser = objectOf({
  accountId: riderAccountIdParser,
  boundAt: utcInstantParser,
});
export type AccountBinding = Parsed<typeof accountBindingParser>;

export const ftpRecordsParser = arrayOf(ftpRecordParser);
export const pendingDeletionsParser = arrayOf(pendingDeletionParser);
export const catalogPointerParser = objectOf({ manifestSha256: sha256HexParser });
export type CatalogPointer = Parsed<typeof catalogPointerParser>;

const RELEASE = /^[0-9A-Za-z._+-]{1,64}$/;
const rideSyncEntryParser = objectOf({
  rideId: rideIdParser,
  state: literalUnion(["synced", "quarantined"] as const, "unknown-status"),
  reason: optionalOf(literalUnion(["file_mismatch", "rejected"] as const, "format")),
  at: utcInstantParser,
});
const rideConsentReceiptParser = objectOf({
  receiptId: refined(string, (value, path) =>
    consentReceiptIdParser(value, path).ok ? [] : [issue(path, "format", "expected a UUIDv7")],
  ),
  action: literalUnion(["affirmed", "withdrawn"] as const, "unknown-status"),
  policyVersion: refined(string, (value, path) =>
    value.length > 0 ? [] : [issue(path, "format", "expected a policy version")],
  ),
  locale: literalUnion(["es-MX", "en"] as const, "format"),
  clientRelease: refined(string, (value, path) =>
    RELEASE.test(value) ? [] : [issue(path, "format", "expected a release")],
  ),
  platform: literalUnion(["android", "ios", "macos", "windows"] as const, "format"),
});
export const rideSyncParser = objectOf({
  rides: uniqueBy(arrayOf(rideSyncEntryParser), (e) => e.rideId, "expected one entry per Ride"),
  consent: objectOf({
    declinedAt: optionalOf(utcInstantParser),
    pending: optionalOf(rideConsentReceiptParser),
  }),
});
export type RideSync = Parsed<typeof rideSyncParser>;
export type RideSyncEntry = Parsed<typeof rideSyncEntryParser>;
export const EMPTY_RIDE_SYNC: RideSync = Object.freeze({ rides: [], consent: {} });

const storedGeneratedWorkoutParser = objectOf({
  id: workoutVersionIdParser,
  name: string,
  description: string,
  durationSeconds: secondsParser,
  plannedTss: tssParser,
  plannedIntensityFactor: intensityFactorParser,
  zoneFocus: zoneFocusParser,
  content: rideContentParser,
  createdAt: utcInstantParser,
  hiddenAt: nullableOf(utcInstantParser),
  state: literalUnion(["pending", "synced", "deleting"] as const, "unknown-status"),
});
export const generatedWorkoutsParser = objectOf({
  noticeVersion: nullableOf(string),
  workouts: uniqueBy(
    arrayOf(storedGeneratedWorkoutParser),
    (w) => w.id,
    "expected one entry per id",
  ),
  deletedIds: arrayOf(string),
});
export type GeneratedWorkouts = Parsed<typeof generatedWorkoutsParser>;
export const EMPTY_GENERATED_WORKOUTS: GeneratedWorkouts = Object.freeze({
  noticeVersion: null,
  workouts: [],
  deletedIds: [],
});

export const goalStep = 30;
export const maxGoal = 10080;
export const weeklyGoalParser = objectOf({
  minutes: refined(integer, (value, path) =>
    value > 0 && value % goalStep === 0 && value <= maxGoal
      ? []
      : [issue(path, "range", "Expected half-hour increments within one week")],
  ),
});
export type WeeklyGoal = Parsed<typeof weeklyGoalParser>;
export const defaultGoal: WeeklyGoal = Object.freeze({ minutes: 300 });

export const voiceCoachParser = objectOf({
  welcomeVersion: optionalOf(nullableOf(string)),
  noticeVersion: nullableOf(string),
});
export type VoiceCoach = Parsed<typeof voiceCoachParser>;
export const EMPTY_VOICE_COACH: VoiceCoach = Object.freeze({ noticeVersion: null });

const metric = nullableOf(nonNegativeNumber);
export const localRideParser = objectOf({
  rideId: rideIdParser,
  workoutVersionId: workoutVersionIdParser,
  contentHash: sha256HexParser,
  ftpRecordId: ftpRecordIdParser,
  ftpWatts: positiveInteger,
  intensityPercent: positiveInteger,
  outcome: literalUnion(["completed", "ended_early"] as const, "unknown-status"),
  startedAt: utcInstantParser,
  endedAt: utcInstantParser,
  plannedSeconds: nonNegativeInteger,
  activeSeconds: positiveInteger,
  elapsedSeconds: nonNegativeInteger,
  completionRatio: nonNegativeNumber,
  averagePowerWatts: metric,
  normalizedPowerWatts: metric,
  maxPowerWatts: metric,
  kilojoules: nonNegativeNumber,
  intensityFactor: metric,
  tss: metric,
  averageCadenceRpm: metric,
  maxCadenceRpm: metric,
  averageHeartRateBpm: metric,
  maxHeartRateBpm: metric,
  ftpSuggestion: nullableOf(objectOf({ watts: positiveInteger, ruleVersion: positiveInteger })),
  fit: objectOf({ byteCount: positiveInteger, sha256: sha256HexParser }),
  finalizedAt: utcInstantParser,
});
export type LocalRide = Parsed<typeof localRideParser>;
export const localRidesParser = arrayOf(localRideParser);

export function toWireLocalRide(ride: LocalRide): LocalRide {
  return {
    ...ride,
    ftpSuggestion: ride.ftpSuggestion === null ? null : { ...ride.ftpSuggestion },
    fit: { ...ride.fit },
  };
}

export const parseRootPayload = atRoot(rootPayloadParser);

// The schema of each known document, by name.
export const KNOWN_PAYLOAD_PARSERS: Readonly<Record<string, Validator<unknown>>> = {
  partition: partitionPayloadParser,
  profile: riderProfileParser,
  "ftp-records": ftpRecordsParser,
  "catalog-pointer": catalogPointerParser,
  recording: rideRecordingParser,
  "pending-deletions": pendingDeletionsParser,
  rides: localRidesParser,
  account: accountBindingParser,
  "ride-sync": rideSyncParser,
  "generated-workouts": generatedWorkoutsParser,
  "voice-coach": voiceCoachParser,
  "weekly-goal": weeklyGoalParser,
};
