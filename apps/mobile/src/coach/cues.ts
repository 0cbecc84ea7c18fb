import { workoutSteps, type RideContent, type TimedInstruction } from "@corvanta/domain";
import { breaksCoachScope } from "../ai/scope";
import { sanitizeCoachText } from "./calls";
import { RUNNING_STATES, targetText, type CoachRideView } from "./rideState";

export const MAX_COMMENTARY_CHARACTERS = 900;
const INSTRUCTION_FRESH_SECONDS = 15;
const INTRO_INSTRUCTION_TICK = 5;
const NAME_CHARACTERS = 100;
const INSTRUCTION_CHARACTERS = 300;

/** The rider's coach preferences. */
export interface CuePreferences {
  readonly style: string;
  readonly voice: "alloy" | null;
  readonly cues: boolean;
  readonly comments: boolean;
}

/** What the cue player reads of a running ride. */
export interface CueSnapshot {
  readonly content: RideContent;
  readonly view: CoachRideView;
  readonly summary: { readonly name: string };
  readonly preferences: CuePreferences;
}

/** What the device voice has already said in this ride. */
export interface CueCursor {
  readonly introSpoken: boolean;
  readonly spokenInstructionTicks: readonly number[];
  readonly lastIntervalIndex: number | null;
  readonly lastElapsedSeconds: number | null;
}

export const INITIAL_CUE_CURSOR: CueCursor = Object.freeze({
  introSpoken: false,
  spokenInstructionTicks: Object.freeze([]),
  lastIntervalIndex: null,
  lastElapsedSeconds: null,
});

/** The advanced cursor and, on the first selection, the welcome cue (canonical JSON). */
export interface CueSelection {
  readonly cursor: CueCursor;
  readonly welcome: string | null;
}

function activeInstruction(content: RideContent, elapsed: number): TimedInstruction | null {
  const cues = content.timedInstructions ?? [];
  let found: TimedInstruction | null = null;
  for (const cue of cues) if (cue.tickSeconds <= elapsed) found = cue;
  if (found === null || elapsed - found.tickSeconds > INSTRUCTION_FRESH_SECONDS) return null;
  const tick = found.tickSeconds;
  const stepSince = workoutSteps(content).some((s) => s.startTick > tick && s.startTick <= elapsed);
  return stepSince ? null : found;
}

/** The welcome parameters of a ride, as canonical JSON. */
function welcomeCue(snapshot: CueSnapshot): string {
  const { view, preferences } = snapshot;
  const interval = view.currentInterval;
  const round = (n: number | null | undefined) =>
    n === null || n === undefined ? null : Math.round(n);
  return JSON.stringify({
    durationSeconds: Math.round(view.elapsedSeconds + view.remainingSeconds),
    intervals: interval?.count ?? 0,
    targetWatts: round(interval?.targetWatts),
    targetFtpPercent: round(interval?.targetFtpPercent),
    style: preferences.style === "" ? "professional" : preferences.style,
  });
}

/** Advances the cursor over the ride's elapsed second: intro, interval changes, instructions. */
export function selectProactiveCoachCue(snapshot: CueSnapshot, cursor: CueCursor): CueSelection {
  const { view } = snapshot;
  const elapsed = Math.floor(view.elapsedSeconds);
  const index = view.currentInterval?.index ?? null;
  let next = cursor;
  if (cursor.lastElapsedSeconds !== null && elapsed < cursor.lastElapsedSeconds) {
    next = {
      ...next,
      spokenInstructionTicks: next.spokenInstructionTicks.filter((tick) => tick < elapsed),
      lastIntervalIndex: index,
    };
  }
  next = { ...next, lastElapsedSeconds: elapsed };
  if (!RUNNING_STATES.has(view.state)) return { cursor: Object.freeze(next), welcome: null };
  const instruction = activeInstruction(snapshot.content, elapsed);
  const fresh =
    instruction !== null && !next.spokenInstructionTicks.includes(instruction.tickSeconds);
  if (!next.introSpoken) {
    const early = fresh && instruction.tickSeconds <= INTRO_INSTRUCTION_TICK;
    next = {
      ...next,
      introSpoken: true,
      lastIntervalIndex: index,
      spokenInstructionTicks: early
        ? [...next.spokenInstructionTicks, instruction.tickSeconds]
        : next.spokenInstructionTicks,
    };
    return { cursor: Object.freeze(next), welcome: welcomeCue(snapshot) };
  }
  if (fresh)
    next = {
      ...next,
      spokenInstructionTicks: [...next.spokenInstructionTicks, instruction.tickSeconds],
    };
  if (index !== next.lastIntervalIndex) next = { ...next, lastIntervalIndex: index };
  return { cursor: Object.freeze(next), welcome: null };
}

/** The ticks spoken in after but not in before. */
export function newlySpokenTicks(before: CueCursor, after: CueCursor): readonly number[] {
  return after.spokenInstructionTicks.filter(
    (tick) => !before.spokenInstructionTicks.includes(tick),
  );
}

/** What the device voice says for a cursor step; empty when nothing. */
export function deviceCue(
  snapshot: CueSnapshot,
  before: CueCursor,
  after: CueCursor,
  english: boolean,
): string {
  const { view, preferences } = snapshot;
  const parts: string[] = [];
  const intro = !before.introSpoken && after.introSpoken;
  const intervalChanged = after.lastIntervalIndex !== before.lastIntervalIndex;
  if (intro && preferences.comments) {
    parts.push(english ? "Let’s start." : "Comenzamos.");
    const name = sanitizeCoachText(snapshot.summary.name, NAME_CHARACTERS);
    if (name !== "" && !breaksCoachScope(name)) parts.push(name);
  }
  const interval = view.currentInterval;
  if ((intro || intervalChanged) && preferences.cues && interval !== null) {
    const target = targetText(interval.targetWatts, interval.targetFtpPercent);
    parts.push(
      english
        ? `Interval ${interval.index} of ${interval.count}. ${target}.`
        : `Intervalo ${interval.index} de ${interval.count}. ${target}.`,
    );
  }
  if (preferences.comments) {
    for (const tick of newlySpokenTicks(before, after)) {
      const cue = snapshot.content.timedInstructions?.find((c) => c.tickSeconds === tick);
      const text = cue === undefined ? "" : sanitizeCoachText(cue.text, INSTRUCTION_CHARACTERS);
      if (text !== "" && !breaksCoachScope(text)) parts.push(text);
    }
  }
  return parts.join(" ").slice(0, MAX_COMMENTARY_CHARACTERS);
}

/** An answered welcome, ready to play again. */
export interface CachedWelcome {
  readonly audioBase64: string;
  readonly transcript: string;
}

/** Welcomes by key; the least recently used key leaves first once `capacity` are kept. */
export interface WelcomeCache {
  get(key: string): CachedWelcome | undefined;
  set(key: string, welcome: CachedWelcome): void;
  readonly size: number;
}

export const WELCOME_CACHE_CAPACITY = 64;

/** The cache key of a welcome: English flag, chosen voice and cue. */
export const welcomeKey = (english: boolean, voice: string | null, cue: string): string =>
  JSON.stringify([english, voice, cue]);

export function createWelcomeCache(capacity = WELCOME_CACHE_CAPACITY): WelcomeCache {
  const entries = new Map<string, CachedWelcome>();
  return {
    get(key) {
      const found = entries.get(key);
      if (found !== undefined) {
        entries.delete(key);
        entries.set(key, found);
      }
      return found;
    },
    set(key, welcome) {
      entries.delete(key);
      entries.set(key, welcome);
      while (entries.size > capacity) entries.delete(entries.keys().next().value!);
    },
    get size() {
      return entries.size;
    },
  };
}
