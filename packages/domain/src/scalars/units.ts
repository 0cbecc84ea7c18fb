import { issue } from "../result/result";
import {
  atRoot,
  integer,
  narrowed,
  nonNegativeInteger,
  nonNegativeNumber,
  number,
  positiveInteger,
  refined,
  string,
} from "../result/validators";
import { checkUtcInstant } from "./instant";

export const wattsParser = refined(number, (value, path) => {
  if (value <= 0) return [issue(path, "range", "expected a positive number of watts")];
  if (Math.round(value * 10_000) / 10_000 !== value)
    return [issue(path, "format", "expected at most 4 decimal places")];
  return [];
});
export const secondsParser = nonNegativeInteger;
export const positiveSecondsParser = positiveInteger;
export const percentParser = number;
export const intensityPercentParser = refined(integer, (value, path) => {
  if (value <= 0) return [issue(path, "range", "expected a positive intensity percent")];
  if (value % 5 !== 0) return [issue(path, "range", "expected a multiple of 5")];
  return [];
});
export const kilojoulesParser = nonNegativeNumber;
export const tssParser = nonNegativeNumber;
export const intensityFactorParser = nonNegativeNumber;
export const utcInstantParser = refined(string, (value, path) => {
  const checked = checkUtcInstant(value);
  if (checked === "malformed")
    return [issue(path, "format", "expected an ISO-8601 UTC instant ending in 'Z'")];
  if (checked === "unreal") return [issue(path, "format", "expected a real UTC instant")];
  return [];
});
export const sha256HexParser = narrowed(
  string,
  (value) => /^[0-9a-f]{64}$/.test(value),
  "format",
  "expected 64 lowercase hex characters",
);
export const contentSchemaVersionParser = positiveInteger;
export const catalogRevisionParser = positiveInteger;
export const byteCountParser = nonNegativeInteger;

export const parseWatts = atRoot(wattsParser);
export const parseSeconds = atRoot(secondsParser);
export const parsePercent = atRoot(percentParser);
export const parseIntensityPercent = atRoot(intensityPercentParser);
export const parseKilojoules = atRoot(kilojoulesParser);
export const parseTss = atRoot(tssParser);
export const parseIntensityFactor = atRoot(intensityFactorParser);
export const parseUtcInstant = atRoot(utcInstantParser);
export const parseSha256Hex = atRoot(sha256HexParser);
export const parseContentSchemaVersion = atRoot(contentSchemaVersionParser);
export const parseCatalogRevision = atRoot(catalogRevisionParser);
export const parseByteCount = atRoot(byteCountParser);
