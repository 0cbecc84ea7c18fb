import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { dirname, resolve } from "node:path";

import { renderCatalog, type CatalogFigures } from "./check";
import { DEFAULT_SEED, FULL_SPREAD, generateCatalog } from "./generate";

const ROOT = resolve(dirname(new URL(import.meta.url).pathname), "../..");

/** Where the build puts the catalog's data module and the backend's session rows. */
export const CATALOG_OUTPUTS = Object.freeze({
  module: `${ROOT}/apps/mobile/src/catalog/generated/catalogIndex.ts`,
  rows: `${ROOT}/test-support/generated/workout-version-contents.json`,
});

/** Generates, checks and writes the catalog; writes nothing when a check fails. */
export function writeCatalog(
  seed: number = DEFAULT_SEED,
  outputs: { readonly module: string; readonly rows: string } = CATALOG_OUTPUTS,
): { ok: true; figures: CatalogFigures } | { ok: false; problems: readonly string[] } {
  const rendered = renderCatalog(generateCatalog(seed, FULL_SPREAD), FULL_SPREAD, seed);
  if (!rendered.ok) return rendered;
  for (const [path, text] of [
    [outputs.module, rendered.files.module],
    [outputs.rows, rendered.files.rows],
  ] as const) {
    mkdirSync(dirname(path), { recursive: true });
    writeFileSync(path, text);
  }
  return { ok: true, figures: rendered.files.figures };
}

/** Vitest global set-up: makes the catalog when a plain test run finds none built. */
export default function setup(): void {
  if (existsSync(CATALOG_OUTPUTS.module) && existsSync(CATALOG_OUTPUTS.rows)) return;
  const written = writeCatalog();
  if (!written.ok) throw new Error(`catalog not written:\n${written.problems.join("\n")}`);
}
