import { base64ToBytes } from "@corvanta/domain";
import { gunzipSync } from "fflate";

import { indexedSource, type SessionCacheProvider } from "./source";
import type { CatalogIndexModule, CatalogState } from "./types";

/** What screens read before the index is decoded. */
export const initialCatalogState: CatalogState = Object.freeze({ kind: "loading" });

const UNAVAILABLE: CatalogState = Object.freeze({ kind: "unavailable", reason: "invalid-bundle" });

/** Inflates and parses the embedded index; null when any stage fails. */
export function inflateCatalogIndex(module: CatalogIndexModule): unknown {
  try {
    const json = new TextDecoder("utf-8", { fatal: true }).decode(
      gunzipSync(base64ToBytes(module.gzip)),
    );
    return JSON.parse(json) as unknown;
  } catch {
    return undefined;
  }
}

/** Decodes the embedded index into its state; any damage gives "unavailable". */
export function decodeCatalogIndex(
  module: CatalogIndexModule,
  cacheProvider: SessionCacheProvider,
): CatalogState {
  const index = inflateCatalogIndex(module);
  if (index === undefined) return UNAVAILABLE;
  const built = indexedSource(index, cacheProvider);
  return built.ok
    ? Object.freeze({ kind: "ready", referenceOnly: false, source: built.source })
    : UNAVAILABLE;
}
