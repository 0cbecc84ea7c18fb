// Writes the built-in catalog and prints its figures beside the intended ones.
import { resolve } from "node:path";

import { DEFAULT_SEED } from "./generate";
import { CATALOG_OUTPUTS, writeCatalog } from "./write";

const INTENDED = {
  previews: 5344,
  history: 139,
  starters: 12,
  zoneCounts: [42, 913, 881, 1827, 838, 660, 183],
  shortWorkouts: 3,
  zeroWorkouts: 12,
  jsonBytes: 4_429_203,
  gzipBytes: 1_205_860,
  base64Chars: 1_607_816,
};

function option(name: string, fallback: string): string {
  const at = process.argv.indexOf(name);
  return at >= 0 && process.argv[at + 1] !== undefined ? process.argv[at + 1]! : fallback;
}

const seed = Number(option("--seed", String(DEFAULT_SEED)));
if (!Number.isSafeInteger(seed)) {
  process.stderr.write("--seed takes a whole number\n");
  process.exit(2);
}
const written = writeCatalog(seed, {
  module: resolve(option("--module", CATALOG_OUTPUTS.module)),
  rows: resolve(option("--rows", CATALOG_OUTPUTS.rows)),
});
if (!written.ok) {
  process.stderr.write(`catalog not written:\n${written.problems.join("\n")}\n`);
  process.exit(1);
}
process.stdout.write(`catalog (seed ${seed})${" ".repeat(20)}generated  intended\n`);
for (const key of Object.keys(INTENDED) as (keyof typeof INTENDED)[]) {
  const found = JSON.stringify(written.figures[key]);
  process.stdout.write(
    `  ${key.padEnd(14)} ${found.padStart(30)}  ${JSON.stringify(INTENDED[key])}\n`,
  );
}
