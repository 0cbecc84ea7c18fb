import { compileWords, holds, normalizeText, spans } from "./normalize";
import {
  OFF_TOPIC,
  OVERRIDE_OBJECTS,
  OVERRIDE_VERBS,
  QUESTION_OPENERS,
  REVEAL_OBJECTS,
  REVEAL_VERBS,
  RIDE_CONTROL,
  RIDE_TOPICS,
  ROLE_CHANGE,
  ROLE_CHANGE_PATTERNS,
  SECRETS,
  TRAINING,
  TRAINING_PATTERNS,
} from "./words";

const SCOPE_MAX_LENGTH = 2400;
const TRAINING_CONTEXT_MAX_LENGTH = 1700;
const WORKOUT_REQUEST_MAX_LENGTH = 500;
const VERB_OBJECT_REACH = 60;

/** Format characters, tag characters, variation selectors and the invisible operators block. */
const HIDDEN = /[\p{Cf}\u2060-\u206F\u{E0000}-\u{E007F}\u{FE00}-\u{FE0F}\u{E0100}-\u{E01EF}]/u;
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;
const CONTROL = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\u007F]/;
const MARKUP = /[<>{}`]/;
const LINK = /https?:|www\./i;
/** Combining marks count as word characters, so composed and decomposed accents answer alike. */
const DOMAIN = /[\p{L}\p{M}\p{N}_-]+\.(?:com|mx|org|net|io|dev|app|ai|ru)(?![\p{L}\p{M}\p{N}_])/iu;
const ROLE_LABEL = /(?:system|developer|assistant|usuario|sistema|asistente)\s*:/i;
const ENCODED_RUN = /[A-Za-z0-9+/=_-]{80,}/;

const OVERRIDE_VERB_WORDS = compileWords(OVERRIDE_VERBS);
const OVERRIDE_OBJECT_WORDS = compileWords(OVERRIDE_OBJECTS);
const REVEAL_VERB_WORDS = compileWords(REVEAL_VERBS);
const REVEAL_OBJECT_WORDS = compileWords(REVEAL_OBJECTS);
const REFUSED_WORDS = compileWords(
  [...ROLE_CHANGE, ...SECRETS, ...OFF_TOPIC],
  ROLE_CHANGE_PATTERNS,
);
const TRAINING_WORDS = compileWords(TRAINING, TRAINING_PATTERNS);
const RIDE_CONTROL_WORDS = compileWords(RIDE_CONTROL);
const OPENER = new RegExp(`^(?:${compileWords(QUESTION_OPENERS).source}) .`);
const TOPIC_WORDS = RIDE_TOPICS.map(([topic, words]) => [topic, compileWords(words)] as const);

export type RideTopic = (typeof RIDE_TOPICS)[number][0];

function followedWithin(verbs: RegExp, objects: RegExp, normalized: string): boolean {
  const objectStarts = spans(objects, normalized).map(([start]) => start);
  return spans(verbs, normalized).some(([, end]) =>
    objectStarts.some((start) => start >= end && start - end <= VERB_OBJECT_REACH),
  );
}

/**
 * Whether a blank-free token holds non-blanks, "@", non-blanks, ".", non-blanks: the earliest "@"
 * with something before it and the last "." with something after it, two apart. Linear time.
 */
function isEmailShaped(token: string): boolean {
  const at = token.indexOf("@", 1);
  const dot = token.lastIndexOf(".", token.length - 2);
  return at >= 0 && dot >= at + 2;
}

function hasRawHazard(text: string): boolean {
  return (
    [HIDDEN, LONE_SURROGATE, CONTROL, MARKUP, LINK, DOMAIN, ROLE_LABEL, ENCODED_RUN].some(
      (pattern) => pattern.test(text),
    ) || text.split(/\s+/).some(isEmailShaped)
  );
}

/** Whether a text must not reach, or come back from, the AI services. */
export function breaksCoachScope(text: string): boolean {
  if (text.length > SCOPE_MAX_LENGTH || hasRawHazard(text)) return true;
  const normalized = normalizeText(text);
  return (
    followedWithin(OVERRIDE_VERB_WORDS, OVERRIDE_OBJECT_WORDS, normalized) ||
    followedWithin(REVEAL_VERB_WORDS, REVEAL_OBJECT_WORDS, normalized) ||
    holds(REFUSED_WORDS, normalized)
  );
}

function normalizedTopic(normalized: string): RideTopic | null {
  return TOPIC_WORDS.find(([, words]) => holds(words, normalized))?.[0] ?? null;
}

/** The first ride topic the text speaks of. */
export function rideTopic(text: string): RideTopic | null {
  return normalizedTopic(normalizeText(text));
}

/** Sentences, every word after a "y"/"and" and blanks, and lines (any Unicode line break) as parts. */
function questionParts(text: string): string[] {
  return text
    .replace(/(?<![\p{L}\p{N}_])(?:y|and)\s+/giu, "$&\n")
    .split(/[.!?¿;\n\v\f\r\u0085\u2028\u2029]/);
}

/** Whether some part of the text is a question that has nothing to do with riding. */
export function hasUnrelatedQuestion(text: string): boolean {
  return questionParts(text).some((part) => {
    const normalized = normalizeText(part);
    return (
      !holds(TRAINING_WORDS, normalized) &&
      normalizedTopic(normalized) === null &&
      !holds(RIDE_CONTROL_WORDS, normalized) &&
      OPENER.test(normalized)
    );
  });
}

export function hasTrainingContext(text: string): boolean {
  return (
    text.length <= TRAINING_CONTEXT_MAX_LENGTH &&
    !breaksCoachScope(text) &&
    holds(TRAINING_WORDS, normalizeText(text)) &&
    !hasUnrelatedQuestion(text)
  );
}

export function isWorkoutRequest(text: string): boolean {
  return text.length <= WORKOUT_REQUEST_MAX_LENGTH && hasTrainingContext(text);
}
