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
  const keys = Object.keys(value);
  if (keys.length !== MEMBERS.length || !MEMBERS.every((member) => Object.hasOwn(value, member))) {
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
