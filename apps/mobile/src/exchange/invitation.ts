import { workoutVersionIdParser } from "@corvanta/domain";
import { fail } from "./errors";

/** A group ride: the workout version and its content hash, the start time and the room. */
export interface Invitation {
  readonly version: string;
  readonly hash: string;
  readonly start: number;
  readonly room: string;
}

const PREFIX = "CV1";
const DAY_MS = 86_400_000;
const HASH = /^[a-f0-9]{64}$/;
const ROOM = /^[a-f0-9]{32}$/;
const START = /^(?:0|[1-9][0-9]{0,15})$/;

/** The invitation code of a workout version starting at `startMs` in `room`. */
export function invite(
  versionId: string,
  contentHash: string,
  startMs: number,
  room: string,
): string {
  return [PREFIX, versionId, contentHash, String(startMs), room].join(".");
}

/** The invitation of a code that starts after `nowMs` and at most 24 hours later; fails "Invalid invitation". */
export function join(code: string, nowMs: number): Invitation {
  const parts = code.trim().split(".");
  if (parts.length !== 5) fail("Invalid invitation");
  const [prefix, version, hash, startText, room] = parts as [
    string,
    string,
    string,
    string,
    string,
  ];
  const start = START.test(startText) ? Number(startText) : Number.NaN;
  if (
    prefix !== PREFIX ||
    !workoutVersionIdParser(version, "$").ok ||
    !HASH.test(hash) ||
    !ROOM.test(room) ||
    !Number.isSafeInteger(start) ||
    !(start > nowMs && start <= nowMs + DAY_MS)
  ) {
    fail("Invalid invitation");
  }
  return { version, hash, start, room };
}
