// Tag scanning for the XML-like formats: whole tag names, any namespace prefix, no patterns that backtrack.

const isNameChar = (code: number): boolean =>
  (code >= 97 && code <= 122) ||
  (code >= 65 && code <= 90) ||
  (code >= 48 && code <= 57) ||
  code === 95 ||
  code === 45 ||
  code === 46 ||
  code === 58;

const isBlank = (code: number): boolean => code === 32 || code === 9 || code === 10 || code === 13;

/** A tag found in the text: where its "<" is and where its name ends. */
export interface TagAt {
  readonly start: number;
  readonly nameEnd: number;
}

/**
 * The next tag from `from` whose local name (after any prefix) is `local`, compared without case;
 * `closing` finds "</name" instead of "<name". The name must end at a blank, ">" or "/".
 */
export function nextTag(
  text: string,
  local: string,
  from: number,
  closing = false,
  until = text.length,
): TagAt | null {
  const wanted = local.toLowerCase();
  let at = text.indexOf("<", from);
  while (at >= 0 && at < until) {
    let name = at + 1;
    const slash = text.charCodeAt(name) === 47;
    if (slash) name += 1;
    let end = name;
    while (end < text.length && isNameChar(text.charCodeAt(end))) end += 1;
    if (slash === closing && end > name) {
      const after = end < text.length ? text.charCodeAt(end) : -1;
      if (after === -1 || isBlank(after) || after === 62 || after === 47) {
        let localStart = end;
        while (localStart > name && text.charCodeAt(localStart - 1) !== 58) localStart -= 1;
        if (
          end - localStart === wanted.length &&
          text.slice(localStart, end).toLowerCase() === wanted
        ) {
          return { start: at, nameEnd: end };
        }
      }
    }
    at = text.indexOf("<", Math.max(end, at + 1));
  }
  return null;
}

/** Every opening tag of `local` in the text, in order. */
export function openingTags(text: string, local: string): TagAt[] {
  const found: TagAt[] = [];
  for (let tag = nextTag(text, local, 0); tag !== null; tag = nextTag(text, local, tag.nameEnd)) {
    found.push(tag);
  }
  return found;
}

/**
 * The text of the element whose opening tag is `tag`: from after its ">" to the next "<", or null
 * when the tag does not close before `until` or closes itself.
 */
export function elementText(text: string, tag: TagAt, until: number): string | null {
  const close = indexBefore(text, ">", tag.nameEnd, until);
  if (close < 0 || text.charCodeAt(close - 1) === 47) return null;
  const next = text.indexOf("<", close + 1);
  return text.slice(close + 1, next < 0 || next > until ? until : next);
}

/** The first index of `needle` in [from, until), or -1; reads nothing past `until`. */
export function indexBefore(text: string, needle: string, from: number, until: number): number {
  const at = text.slice(from, until).indexOf(needle);
  return at < 0 ? -1 : from + at;
}

export { isBlank };
