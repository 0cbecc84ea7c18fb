import { atRoot, refined, string, type Validator } from "../result/validators";
import { issue } from "../result/result";

export interface UuidV7Sources {
  nowMs(): number;
  randomBytes(n: number): Uint8Array | readonly number[];
}

const MAX_48_BITS = 2 ** 48 - 1;

/** A lower-case UUIDv7 from an injected clock and random source. */
export function createUuidV7(sources: UuidV7Sources): string {
  const now = sources.nowMs();
  if (typeof now !== "number" || !Number.isFinite(now) || now < 0 || now > MAX_48_BITS) {
    throw new Error("nowMs() must return a finite unix millisecond timestamp within 48 bits");
  }
  const r = sources.randomBytes(10);
  if (r === null || typeof r !== "object" || r.length !== 10) {
    throw new Error("randomBytes(10) must return exactly 10 bytes");
  }
  const ms = Math.trunc(now);
  const bytes = new Uint8Array(16);
  const high = Math.floor(ms / 0x100000000);
  const low = ms >>> 0;
  bytes[0] = (high >>> 8) & 0xff;
  bytes[1] = high & 0xff;
  bytes[2] = (low >>> 24) & 0xff;
  bytes[3] = (low >>> 16) & 0xff;
  bytes[4] = (low >>> 8) & 0xff;
  bytes[5] = low & 0xff;
  bytes[6] = 0x70 | (r[0]! & 0x0f);
  bytes[7] = r[1]! & 0xff;
  bytes[8] = 0x80 | (r[2]! & 0x3f);
  for (let i = 3; i < 10; i++) bytes[i + 6] = r[i]! & 0xff;
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

function patterned(pattern: RegExp, message: string): Validator<string> {
  return refined(string, (value, path) =>
    pattern.test(value) ? [] : [issue(path, "format", message)],
  );
}

export const uuidV7Parser = patterned(
  /^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/,
  "expected a lowercase UUIDv7 string",
);
export const riderAccountIdParser = patterned(
  /^[0-9a-f]{8}-[0-9a-f]{4}-[1-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/,
  "expected a lowercase RFC 4122 UUID string",
);
export const ftpRecordIdParser = uuidV7Parser;
export const catalogWorkoutIdParser = uuidV7Parser;
export const workoutVersionIdParser = uuidV7Parser;
export const workoutCollectionIdParser = uuidV7Parser;
export const rideIdParser = uuidV7Parser;
export const rideRecordingIdParser = uuidV7Parser;
export const consentReceiptIdParser = uuidV7Parser;
export const privacyRequestIdParser = uuidV7Parser;

export const parseUuidV7 = atRoot(uuidV7Parser);
export const parseRiderAccountId = atRoot(riderAccountIdParser);
export const parseFtpRecordId = atRoot(ftpRecordIdParser);
export const parseCatalogWorkoutId = atRoot(catalogWorkoutIdParser);
export const parseWorkoutVersionId = atRoot(workoutVersionIdParser);
export const parseWorkoutCollectionId = atRoot(workoutCollectionIdParser);
export const parseRideId = atRoot(rideIdParser);
export const parseRideRecordingId = atRoot(rideRecordingIdParser);
export const parseConsentReceiptId = atRoot(consentReceiptIdParser);
export const parsePrivacyRequestId = atRoot(privacyRequestIdParser);
