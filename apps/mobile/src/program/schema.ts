import {
  arrayOf,
  issue,
  literalUnion,
  nonNegativeInteger,
  number,
  objectOf,
  refined,
  string,
  utcInstantParser,
  type Parsed,
  type Validator,
} from "@corvanta/domain";
import { validDay } from "./dates";

/** The document that holds the rider's program in each partition. */
export const PROGRAM_DOCUMENT = "training-v1";

/** Training goals, in the order the plan sheet offers them. */
export const goals = [
  "start",
  "endurance",
  "vo2",
  "ftp",
  "climb",
  "fondo",
  "race",
  "maintain",
] as const;
export type Goal = (typeof goals)[number];

/** Coaching styles, in the order the coach sheet offers them. */
export const styles = ["technical", "encouraging", "professional", "friendly", "minimal"] as const;
export type CoachStyle = (typeof styles)[number];

export const voices = ["marin", "alloy"] as const;
export const challenges = [4, 8, 12, 16] as const;
export const PREFERENCE_MAX = 500;

const day: Validator<string> = refined(string, (value, path) =>
  validDay(value) ? [] : [issue(path, "format", "expected a day YYYY-MM-DD")],
);
const dayOrEmpty: Validator<string> = refined(string, (value, path) =>
  value === "" || validDay(value) ? [] : [issue(path, "format", "expected a day or empty")],
);
const instantOrEmpty: Validator<string> = (value, path) =>
  value === "" ? { ok: true, value: "" } : utcInstantParser(value, path);
const flag: Validator<number> = refined(number, (value, path) =>
  value === 0 || value === 1 ? [] : [issue(path, "range", "expected 0 or 1")],
);

const calendarEntryParser = refined(
  objectOf({
    day,
    version: string,
    source: literalUnion(["plan", "manual", "rest"] as const, "format"),
  }),
  (entry, path) =>
    (entry.source === "rest") === (entry.version === "")
      ? []
      : [issue(`${path}.version`, "format", "expected an empty version exactly for a rest")],
);

const programParser = objectOf({
  courses: arrayOf(objectOf({ version: string, hash: string, grades: arrayOf(number) })),
  favorites: arrayOf(objectOf({ version: string, name: string, collection: string })),
  calendar: arrayOf(calendarEntryParser),
  outside: arrayOf(objectOf({ day, minutes: number, source: string })),
  availability: refined(arrayOf(nonNegativeInteger), (value, path) =>
    value.length === 7 ? [] : [issue(path, "range", "expected seven weekdays")],
  ),
  goal: literalUnion(goals, "format"),
  event: dayOrEmpty,
  memory: flag,
  since: instantOrEmpty,
  preference: refined(string, (value, path) =>
    value.length <= PREFERENCE_MAX ? [] : [issue(path, "range", "expected at most 500 characters")],
  ),
  voice: literalUnion(voices, "format"),
  style: literalUnion(styles, "format"),
  ghost: flag,
  cues: flag,
  comments: flag,
  challenge: refined(number, (value, path) =>
    value === 0 || (challenges as readonly number[]).includes(value)
      ? []
      : [issue(path, "range", "expected 0, 4, 8, 12 or 16")],
  ),
  joined: dayOrEmpty,
});

/** The rider's plan and training preferences. */
export type TrainingProgram = Parsed<typeof programParser>;
export type CalendarEntry = TrainingProgram["calendar"][number];
export type OutsideActivity = TrainingProgram["outside"][number];
export type Favorite = TrainingProgram["favorites"][number];
export type Course = TrainingProgram["courses"][number];

/** The strict parser of "training-v1": every member present, no other key. */
export const trainingProgramParser: Validator<TrainingProgram> = programParser;

/** The program of a partition that has none yet. */
export const initial: TrainingProgram = Object.freeze({
  courses: [],
  favorites: [],
  calendar: [],
  outside: [],
  availability: [0, 45, 60, 45, 0, 90, 0],
  goal: "start",
  event: "",
  memory: 0,
  since: "",
  preference: "",
  voice: "marin",
  style: "professional",
  ghost: 0,
  cues: 1,
  comments: 1,
  challenge: 0,
  joined: "",
});
