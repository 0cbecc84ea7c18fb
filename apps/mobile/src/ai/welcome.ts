const WELCOME_MAX_LENGTH = 900;

const STYLES = ["technical", "encouraging", "professional", "friendly", "minimal"];

type Welcome = {
  durationSeconds: number;
  intervals: number;
  targetWatts: number | null;
  targetFtpPercent: number | null;
  style: string;
};

const MEMBERS: readonly (keyof Welcome)[] = [
  "durationSeconds",
  "intervals",
  "targetWatts",
  "targetFtpPercent",
  "style",
];

function isIntegerIn(value: unknown, min: number, max: number): value is number {
  return typeof value === "number" && Number.isInteger(value) && value >= min && value <= max;
}

/**
 * The member names of the outermost object of valid JSON text, in order and with repeats, which
 * `JSON.parse` folds into the last one.
 */
function outerMemberNames(json: string): string[] {
  const names: string[] = [];
  let depth = 0;
  let expectingName = false;
  for (let at = 0; at < json.length; at += 1) {
    const character = json[at];
    if (character === '"') {
      let end = at + 1;
      while (json[end] !== '"') end += json[end] === "\\" ? 2 : 1;
      if (depth === 1 && expectingName) names.push(JSON.parse(json.slice(at, end + 1)) as string);
      expectingName = false;
      at = end;
    } else if (character === "{" || character === "[") {
      depth += 1;
      expectingName = character === "{" && depth === 1;
    } else if (character === "}" || character === "]") {
      depth -= 1;
    } else if (character === ",") {
      expectingName = depth === 1;
    }
  }
  return names;
}

function parseObject(text: string): Record<string, unknown> | null {
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === "object" && value !== null && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : null;
  } catch {
    return null;
  }
}

/** The spoken welcome's parameters rewritten in their fixed member order, or null when out of shape. */
export function canonicalWelcome(text: string): string | null {
  if (text.length > WELCOME_MAX_LENGTH) return null;
  const value = parseObject(text);
  if (value === null) return null;
  if (
    outerMemberNames(text).length !== MEMBERS.length ||
    !MEMBERS.every((member) => Object.hasOwn(value, member))
  ) {
    return null;
  }
  const { durationSeconds, intervals, targetWatts, targetFtpPercent, style } = value;
  if (
    !isIntegerIn(durationSeconds, 1, 21_600) ||
    !isIntegerIn(intervals, 0, 21_600) ||
    !(targetWatts === null || isIntegerIn(targetWatts, 0, 5_000)) ||
    !(targetFtpPercent === null || isIntegerIn(targetFtpPercent, 0, 600)) ||
    typeof style !== "string" ||
    !STYLES.includes(style)
  ) {
    return null;
  }
  const welcome: Welcome = { durationSeconds, intervals, targetWatts, targetFtpPercent, style };
  return JSON.stringify(welcome, MEMBERS as string[]);
}
