import { readFileSync } from "node:fs";
import { dirname, resolve } from "node:path";

const ROWS = resolve(
  dirname(new URL(import.meta.url).pathname),
  "../../generated/workout-version-contents.json",
);

/** The generated catalog's `workout_version_contents` rows (made by tools/build or a test run). */
export function generatedCatalogRows(): Record<string, unknown>[] {
  return JSON.parse(readFileSync(ROWS, "utf8")) as Record<string, unknown>[];
}
