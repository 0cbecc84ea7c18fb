import type { LibraryPreview } from "./types";

/** The library's duration bands in whole minutes, shortest first. */
export const DURATION_BANDS = Object.freeze(["<=30", "31-60", "61-90", ">90"] as const);
/** A library duration band in whole minutes. */
export type DurationBand = (typeof DURATION_BANDS)[number];

/** What the library filters on; every member optional. */
export interface PreviewFilter {
  readonly query?: string;
  readonly zoneFocus?: number;
  readonly band?: DurationBand;
  readonly starterOnly?: boolean;
  readonly mineOnly?: boolean;
}

/** The library's sort orders, the default first. */
export const PREVIEW_SORT_KEYS = Object.freeze(["recommended", "name", "duration", "tss"] as const);
/** A library sort key; any other text sorts in the recommended order. */
export type PreviewSortKey = (typeof PREVIEW_SORT_KEYS)[number];

/** Search form of a text: accents dropped, Spanish lower case, white space collapsed, trimmed. */
export function normalizeForSearch(text: string): string {
  return text
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLocaleLowerCase("es")
    .replace(/\s+/g, " ")
    .trim();
}

/** The band of a duration, by minutes rounded. */
export function durationBand(seconds: number): DurationBand {
  const minutes = Math.round(seconds / 60);
  if (minutes <= 30) return "<=30";
  if (minutes <= 60) return "31-60";
  if (minutes <= 90) return "61-90";
  return ">90";
}

const searchTexts = new WeakMap<LibraryPreview, string>();

function searchText(preview: LibraryPreview): string {
  let text = searchTexts.get(preview);
  if (text === undefined) {
    text = normalizeForSearch(`${preview.preview.name} ${preview.preview.description}`);
    searchTexts.set(preview, text);
  }
  return text;
}

const isGenerated = (preview: LibraryPreview): boolean => "isGenerated" in preview;

/** The previews that meet every given condition, in their order. */
export function filterPreviews(
  previews: readonly LibraryPreview[],
  filter: PreviewFilter,
): LibraryPreview[] {
  const query = normalizeForSearch(filter.query ?? "");
  return previews.filter(
    (p) =>
      (query === "" || searchText(p).includes(query)) &&
      (filter.zoneFocus === undefined || p.zoneFocus === filter.zoneFocus) &&
      (filter.band === undefined || durationBand(p.preview.durationSeconds) === filter.band) &&
      (filter.starterOnly !== true || p.isStarter) &&
      (filter.mineOnly !== true || isGenerated(p)),
  );
}

const names = new Intl.Collator("es", { sensitivity: "base" });
const ids = new Intl.Collator("es");

const byName = (a: LibraryPreview, b: LibraryPreview): number =>
  names.compare(a.preview.name, b.preview.name) || ids.compare(a.versionId, b.versionId);

function recommended(a: LibraryPreview, b: LibraryPreview): number {
  const generatedA = isGenerated(a);
  const generatedB = isGenerated(b);
  if (generatedA && generatedB)
    return a.versionId < b.versionId ? 1 : a.versionId > b.versionId ? -1 : 0;
  if (generatedA !== generatedB) return generatedA ? -1 : 1;
  if (a.isStarter !== b.isStarter) return a.isStarter ? -1 : 1;
  return a.preview.durationSeconds - b.preview.durationSeconds || byName(a, b);
}

const ORDERS: Record<PreviewSortKey, (a: LibraryPreview, b: LibraryPreview) => number> = {
  name: byName,
  duration: (a, b) => a.preview.durationSeconds - b.preview.durationSeconds || byName(a, b),
  tss: (a, b) => a.preview.plannedTss - b.preview.plannedTss || byName(a, b),
  recommended,
};

/** A new array of the previews sorted by the key. */
export function sortPreviews(previews: readonly LibraryPreview[], key: string): LibraryPreview[] {
  const order = Object.hasOwn(ORDERS, key) ? ORDERS[key as PreviewSortKey] : recommended;
  return [...previews].sort(order);
}
