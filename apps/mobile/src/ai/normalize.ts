/** NFKD, lower case, combining marks U+0300–U+036F removed, every other run of non-[a-z0-9%] one blank. */
export function normalizeText(text: string): string {
  return text
    .normalize("NFKD")
    .toLowerCase()
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/[^a-z0-9%]+/g, " ")
    .trim();
}

const WORD_CHAR = "[a-z0-9%]";

/** One list entry in regular-expression form, without word boundaries. */
function entrySource(entry: string): string {
  return entry
    .replace(/ \(([a-z0-9 |]+)\)/g, " (?:$1)")
    .replace(/([a-z0-9])\(([a-z0-9]+)\)/g, "$1(?:$2)?")
    .replace(/\*/g, `${WORD_CHAR}*`);
}

/** Matches any entry, or any extra pattern, as whole words of normalized text. */
export function compileWords(entries: readonly string[], patterns: readonly string[] = []): RegExp {
  const alternatives = [...entries.map(entrySource), ...patterns].join("|");
  return new RegExp(`(?<=^| )(?:${alternatives})(?= |$)`, "g");
}

/** Whether normalized text holds a word of the list. */
export function holds(words: RegExp, normalized: string): boolean {
  return normalized.search(words) >= 0;
}

/** Start and end offsets of every match in normalized text. */
export function spans(words: RegExp, normalized: string): [number, number][] {
  return [...normalized.matchAll(words)].map((match) => [
    match.index,
    match.index + match[0].length,
  ]);
}
