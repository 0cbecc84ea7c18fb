import {
  arrayOf,
  atRoot,
  err,
  integer,
  issue,
  keyPath,
  nonEmptyString,
  nonNegativeInteger,
  nonNegativeNumber,
  number,
  objectOf,
  ok,
  optionalOf,
  refined,
  rideContentParser,
  sha256Text,
  totalWorkoutSeconds,
  verifyContentHash,
  type ContentSegment,
  type Result,
  type RideContent,
  type Validator,
  type ValidationIssue,
} from "@corvanta/domain";

function bounded(base: Validator<number>, min: number, max: number): Validator<number> {
  return refined(base, (value, path) =>
    value >= min && value <= max ? [] : [issue(path, "range", `expected ${min}..${max}`)],
  );
}

const positiveNumber = refined(number, (value, path) =>
  value > 0 ? [] : [issue(path, "range", "expected a positive number")],
);

const dropoutWindowParser = objectOf({
  startOffsetSeconds: nonNegativeNumber,
  durationSeconds: positiveNumber,
});

const heartRateProfileParser = objectOf({
  startBpm: bounded(number, 1, 254),
  endBpm: bounded(number, 1, 254),
  dropoutWindows: arrayOf(dropoutWindowParser),
});

const complianceProfileParser = objectOf({
  jitterWatts: nonNegativeInteger,
  cadenceBaseRpm: bounded(number, 0, 254),
  cadenceDriftRpmPerSecond: number,
  heartRate: optionalOf(heartRateProfileParser),
});

export type ComplianceProfile =
  ReturnType<typeof complianceProfileParser> extends Result<infer T> ? T : never;

export type ScenarioIncident =
  | {
      readonly kind: "pause-resume";
      readonly atWorkoutSecond: number;
      readonly resumeAfterSeconds: number;
    }
  | {
      readonly kind: "control-lost";
      readonly atWorkoutSecond: number;
      readonly reconnectAfterSeconds?: number;
    }
  | {
      readonly kind: "intensity-nudge";
      readonly atWorkoutSecond: number;
      readonly deltaPercent: 5 | -5;
    }
  | {
      readonly kind: "end-early";
      readonly atWorkoutSecond: number;
      readonly choice: "continue" | "save-ended-early" | "discard";
    }
  | { readonly kind: "discard"; readonly atWorkoutSecond: number };

export interface Scenario {
  readonly name: string;
  readonly workout: RideContent;
  readonly riderFtpWatts: number;
  readonly complianceBySegment: readonly ComplianceProfile[];
  readonly incidents: readonly ScenarioIncident[];
}

const at = { atWorkoutSecond: nonNegativeInteger };
const INCIDENT_PARSERS: Readonly<Record<ScenarioIncident["kind"], Validator<unknown>>> =
  Object.freeze({
    "pause-resume": objectOf({
      kind: nonEmptyString,
      ...at,
      resumeAfterSeconds: nonNegativeInteger,
    }),
    "control-lost": objectOf({
      kind: nonEmptyString,
      ...at,
      reconnectAfterSeconds: optionalOf(nonNegativeInteger),
    }),
    "intensity-nudge": objectOf({
      kind: nonEmptyString,
      ...at,
      deltaPercent: refined(integer, (value, path) =>
        value === 5 || value === -5 ? [] : [issue(path, "range", "expected 5 or -5")],
      ),
    }),
    "end-early": objectOf({
      kind: nonEmptyString,
      ...at,
      choice: refined(nonEmptyString, (value, path) =>
        ["continue", "save-ended-early", "discard"].includes(value)
          ? []
          : [issue(path, "unknown-status", "expected continue, save-ended-early or discard")],
      ),
    }),
    discard: objectOf({ kind: nonEmptyString, ...at }),
  });

const incidentParser: Validator<ScenarioIncident> = (value, path) => {
  const kind = (value as { kind?: unknown } | null)?.kind;
  if (typeof kind !== "string" || !Object.hasOwn(INCIDENT_PARSERS, kind)) {
    return err([issue(keyPath(path, "kind"), "unknown-status", "expected a known incident kind")]);
  }
  return INCIDENT_PARSERS[kind as ScenarioIncident["kind"]](
    value,
    path,
  ) as Result<ScenarioIncident>;
};

const workoutParser: Validator<RideContent> = (value, path) => {
  const parsed = rideContentParser(value, path);
  if (!parsed.ok) return parsed;
  const verified = verifyContentHash(parsed.value, sha256Text);
  return verified.ok
    ? parsed
    : err(verified.issues.map((i) => issue(keyPath(path, "contentHash"), i.code, i.message)));
};

const scenarioShape = objectOf({
  name: nonEmptyString,
  workout: workoutParser,
  riderFtpWatts: refined(integer, (value, path) =>
    value >= 1 && value <= 65534 ? [] : [issue(path, "range", "expected 1..65534 watts")],
  ),
  complianceBySegment: arrayOf(complianceProfileParser),
  incidents: arrayOf(incidentParser),
});

function segmentRules(
  segments: readonly ContentSegment[],
  profiles: readonly ComplianceProfile[],
): ValidationIssue[] {
  if (profiles.length !== segments.length) {
    return [
      issue(
        "$.complianceBySegment",
        "range",
        "expected one compliance profile per workout segment",
      ),
    ];
  }
  const issues: ValidationIssue[] = [];
  profiles.forEach((profile, index) => {
    const duration = segments[index]!.durationSeconds;
    profile.heartRate?.dropoutWindows.forEach((window, w) => {
      if (window.startOffsetSeconds + window.durationSeconds > duration) {
        issues.push(
          issue(
            `$.complianceBySegment[${index}].heartRate.dropoutWindows[${w}]`,
            "range",
            "dropout window must lie inside its segment",
          ),
        );
      }
    });
  });
  return issues;
}

export function parseScenario(value: unknown): Result<Scenario> {
  const parsed = atRoot(scenarioShape)(value);
  if (!parsed.ok) return parsed;
  const scenario = parsed.value as Scenario;
  const segments = scenario.workout.segments;
  const issues = segmentRules(segments, scenario.complianceBySegment);
  const total = totalWorkoutSeconds(scenario.workout);
  scenario.incidents.forEach((incident, index) => {
    if (incident.atWorkoutSecond >= total) {
      issues.push(
        issue(
          `$.incidents[${index}].atWorkoutSecond`,
          "range",
          "expected a second inside the workout",
        ),
      );
    }
  });
  const highest = Math.max(...segments.flatMap((s) => [s.startFtpPercent, s.endFtpPercent]));
  if (Math.round((scenario.riderFtpWatts * highest * 1.5) / 100) > 65534) {
    issues.push(
      issue(
        "$.riderFtpWatts",
        "range",
        "FTP and workout targets must remain representable in FIT at 150% intensity",
      ),
    );
  }
  return issues.length > 0 ? err(issues) : ok(scenario);
}
