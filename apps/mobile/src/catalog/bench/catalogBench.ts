// Prints what the built-in catalog costs: decoding by stage, heap, searches and sorts.
// Run: npm run bench -w @corvanta/mobile (after tools/build has generated the catalog)
import { base64ToBytes } from "@corvanta/domain";
import { gunzipSync } from "fflate";
import { performance } from "node:perf_hooks";

import { catalogIndex } from "../generated/catalogIndex";
import { filterPreviews, sortPreviews } from "../library";
import { indexedSource } from "../source";

const ms = (started: number) => `${(performance.now() - started).toFixed(1)} ms`;
const heapMb = () => (process.memoryUsage().heapUsed / 1_048_576).toFixed(1);

const heapBefore = heapMb();
let started = performance.now();
const gzip = base64ToBytes(catalogIndex.gzip);
console.log(`base64 ${catalogIndex.gzip.length} chars: ${ms(started)}`);
started = performance.now();
const raw = gunzipSync(gzip);
console.log(`gunzip ${gzip.length} -> ${raw.length} bytes: ${ms(started)}`);
started = performance.now();
const text = new TextDecoder("utf-8", { fatal: true }).decode(raw);
console.log(`utf-8: ${ms(started)}`);
started = performance.now();
const json = JSON.parse(text) as unknown;
console.log(`JSON.parse: ${ms(started)}`);
started = performance.now();
const built = indexedSource(json, () => null);
if (!built.ok) throw new Error(built.refusal);
console.log(`validate and verify starters: ${ms(started)}`);
console.log(`heap ${heapBefore} MB -> ${heapMb()} MB`);

const previews = built.source.listPreviews();
for (const [label, query] of [
  ["first search", "subida"],
  ["later search", "cadencia alta"],
  ["keystroke", "cadencia alt"],
] as const) {
  started = performance.now();
  const found = filterPreviews(previews, { query });
  console.log(`${label} "${query}" (${found.length} found): ${ms(started)}`);
}
for (const key of ["recommended", "name", "duration", "tss"]) {
  started = performance.now();
  sortPreviews(previews, key);
  console.log(`sort ${key} (${previews.length}): ${ms(started)}`);
}
