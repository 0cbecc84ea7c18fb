// Writes the small bundle the domain tests read (committed): npx vite-node tools/catalog/fixture.ts
import { writeFileSync } from "node:fs";
import { dirname, resolve } from "node:path";

import { generateCatalog, SMALL_SPREAD } from "./generate";

const root = resolve(dirname(new URL(import.meta.url).pathname), "../..");
const { bundle } = generateCatalog(7, SMALL_SPREAD);
writeFileSync(
  `${root}/packages/domain/src/catalog/small-bundle.json`,
  `${JSON.stringify(bundle, null, 1)}\n`,
);
