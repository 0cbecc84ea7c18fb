export type PlaceholderValues = Readonly<Record<string, string | number>>;

const PLACEHOLDER = /\{([A-Za-z]+)\}/g;

/**
 * Replaces the first occurrence of each `{name}` that has a value, in one pass over the text. Values are
 * inserted as plain text: never read as replacement patterns, never searched again for placeholders.
 */
export function fillPlaceholders(text: string, values: PlaceholderValues): string {
  const filled = new Set<string>();
  return text.replace(PLACEHOLDER, (token, name: string) => {
    if (filled.has(name) || !Object.hasOwn(values, name)) return token;
    filled.add(name);
    return String(values[name]);
  });
}

/** The placeholder names a text carries, in order of appearance. */
export function placeholderNames(text: string): string[] {
  return [...text.matchAll(PLACEHOLDER)].map((match) => match[1] ?? "");
}
