import { decodeMessages, passesIntegrity } from "./decode";
import { isEnum } from "./profile";

export interface CyclingSession {
  readonly startMs: number;
  readonly seconds: number;
}

const MIN_BYTES = 14;
const MAX_BYTES = 5_000_000;
const MAX_SESSION_SECONDS = 86400;

/** Cycling sessions of an imported FIT file, in file order; throws on unusable input. */
export function cyclingSessions(bytes: Uint8Array): CyclingSession[] {
  if (!(bytes instanceof Uint8Array) || bytes.length < MIN_BYTES || bytes.length > MAX_BYTES) {
    throw new Error("Invalid size");
  }
  if (!passesIntegrity(bytes)) throw new Error("Invalid FIT");
  const decoded = decodeMessages(bytes, false);
  if (decoded.errorCount > 0) throw new Error("Missing cycling session");
  const sessions: CyclingSession[] = [];
  for (const message of decoded.messages) {
    if (message.mesg !== "session" || !isEnum(message.fields.sport, "cycling")) continue;
    const seconds = message.fields.total_timer_time;
    const start = message.fields.start_time;
    if (
      typeof seconds !== "number" ||
      !(seconds >= 1 && seconds <= MAX_SESSION_SECONDS) ||
      !(start instanceof Date) ||
      !Number.isFinite(start.getTime())
    ) {
      throw new Error("Invalid session");
    }
    sessions.push(Object.freeze({ startMs: start.getTime(), seconds }));
  }
  if (sessions.length === 0) throw new Error("Missing cycling session");
  return sessions;
}
