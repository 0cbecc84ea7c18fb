import { workoutVersionIdParser } from "../ids/uuid";
import { canonicalSha256 } from "../digest/canonical";
import { err, issue, ok, type Result, type ValidationIssue } from "../result/result";
import {
  arrayOf,
  atRoot,
  keyPath,
  narrowed,
  nonEmptyString,
  number,
  objectOf,
  optionalOf,
  positiveInteger,
  refined,
  wireOf,
  type Validator,
} from "../result/validators";
import type { Parsed } from "../records/records";
import { contentSchemaVersionParser, secondsParser, sha256HexParser } from "../scalars/units";
import { ftpAssessmentRuleParser } from "../records/vocabularies";

export const SUPPORTED_CONTENT_SCHEMA_VERSION = 1;

const ftpPercentParser = narrowed(
  number,
  (value) => value >= 0 && value <= 300,
  "range",
  "expected ftp percent between 0 and 300",
);

const contentSegmentShape = {
  startTick: secondsParser,
  durationSeconds: positiveInteger,
  startFtpPercent: ftpPercentParser,
  endFtpPercent: ftpPercentParser,
};
export const contentSegmentParser = objectOf(contentSegmentShape);
export type ContentSegment = Parsed<typeof contentSegmentParser>;

const timedInstructionShape = { tickSeconds: secondsParser, text: nonEmptyString };
export const timedInstructionParser = objectOf(timedInstructionShape);
export type TimedInstruction = Parsed<typeof timedInstructionParser>;

const ftpAssessmentProtocolShape = {
  protocolVersion: positiveInteger,
  scoredIntervalStartTick: secondsParser,
  scoredIntervalEndTick: secondsParser,
  rule: ftpAssessmentRuleParser,
};
export const ftpAssessmentProtocolParser = refined(
  objectOf(ftpAssessmentProtocolShape),
  (protocol, path) =>
    protocol.scoredIntervalEndTick - protocol.scoredIntervalStartTick >= 60
      ? []
      : [
          issue(
            keyPath(path, "scoredIntervalEndTick"),
            "range",
            "expected the scored interval to span at least 60 seconds",
          ),
        ],
);
export type FtpAssessmentProtocol = Parsed<typeof ftpAssessmentProtocolParser>;

const MIN_TOTAL_SECONDS = 60;
const MAX_TOTAL_SECONDS = 21_600;

function contentRules(content: RideContent, path: string): ValidationIssue[] {
  const issues: ValidationIssue[] = [];
  if (content.contentSchemaVersion !== SUPPORTED_CONTENT_SCHEMA_VERSION) {
    issues.push(
      issue(
        keyPath(path, "contentSchemaVersion"),
        "unknown-version",
        `expected content schema version ${SUPPORTED_CONTENT_SCHEMA_VERSION}`,
      ),
    );
  }
  const segmentsPath = keyPath(path, "segments");
  if (content.segments.length === 0)
    issues.push(issue(segmentsPath, "range", "expected at least one segment"));
  let total = 0;
  content.segments.forEach((segment, index) => {
    if (segment.startTick !== total) {
      issues.push(
        issue(
          keyPath(keyPath(segmentsPath, index), "startTick"),
          "range",
          `expected contiguous start tick ${total}`,
        ),
      );
    }
    total += segment.durationSeconds;
  });
  if (content.segments.length > 0 && (total < MIN_TOTAL_SECONDS || total > MAX_TOTAL_SECONDS)) {
    issues.push(
      issue(segmentsPath, "range", "expected total duration between 60 and 21600 seconds"),
    );
  }
  content.timedInstructions?.forEach((instruction, index) => {
    if (instruction.tickSeconds > total) {
      issues.push(
        issue(
          keyPath(keyPath(keyPath(path, "timedInstructions"), index), "tickSeconds"),
          "range",
          "expected instruction tick within workout duration",
        ),
      );
    }
  });
  const protocol = content.ftpAssessmentProtocol;
  if (protocol !== undefined) {
    const protocolPath = keyPath(path, "ftpAssessmentProtocol");
    for (const field of ["scoredIntervalStartTick", "scoredIntervalEndTick"] as const) {
      if (protocol[field] > total) {
        issues.push(
          issue(
            keyPath(protocolPath, field),
            "range",
            "expected scored interval within workout duration",
          ),
        );
      }
    }
  }
  return issues;
}

const rideContentShape = objectOf({
  workoutVersionId: workoutVersionIdParser,
  contentSchemaVersion: contentSchemaVersionParser,
  segments: arrayOf(contentSegmentParser),
  timedInstructions: optionalOf(arrayOf(timedInstructionParser)),
  ftpAssessmentProtocol: optionalOf(ftpAssessmentProtocolParser),
  contentHash: sha256HexParser,
});
export type RideContent = Parsed<typeof rideContentShape>;

export const rideContentParser: Validator<RideContent> = refined(rideContentShape, contentRules);
export const parseRideContent = atRoot(rideContentParser);

const wireSegment = wireOf(contentSegmentShape);
const wireInstruction = wireOf(timedInstructionShape);
const wireProtocol = wireOf(ftpAssessmentProtocolShape);

/** The executable part of a content: what its hash covers. */
function executablePart(content: RideContent): Record<string, unknown> {
  const part: Record<string, unknown> = {
    contentSchemaVersion: content.contentSchemaVersion,
    segments: Object.freeze(content.segments.map(wireSegment)),
  };
  if (content.timedInstructions !== undefined) {
    part.timedInstructions = Object.freeze(content.timedInstructions.map(wireInstruction));
  }
  if (content.ftpAssessmentProtocol !== undefined) {
    part.ftpAssessmentProtocol = wireProtocol(content.ftpAssessmentProtocol);
  }
  return part;
}

export function toWireRideContent(content: RideContent): RideContent {
  return Object.freeze({
    workoutVersionId: content.workoutVersionId,
    ...executablePart(content),
    contentHash: content.contentHash,
  }) as unknown as RideContent;
}

export function computeContentHash(
  content: RideContent,
  sha256Text: (text: string) => string,
): string {
  return canonicalSha256(executablePart(content), sha256Text);
}

export function verifyContentHash(
  content: RideContent,
  sha256Text: (text: string) => string,
): Result<RideContent> {
  return computeContentHash(content, sha256Text) === content.contentHash
    ? ok(content)
    : err([issue("$.contentHash", "ownership", "content hash does not match execution content")]);
}
