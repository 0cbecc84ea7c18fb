import { WIDE_LAYOUT_MIN_WIDTH } from "./tokens";

export type LayoutClass = "wide" | "compact";

const LIBRARY_CARD_WIDTH = 158;

/** Throws for a width that is not a finite non-negative number: a caller fault, not a runtime state. */
export function classifyLayoutWidth(width: number): LayoutClass {
  if (!Number.isFinite(width) || width < 0) {
    throw new Error("Layout width must be a finite non-negative number.");
  }
  return width >= WIDE_LAYOUT_MIN_WIDTH ? "wide" : "compact";
}

export function splitPanes(width: number, height: number, fontScale: number): boolean {
  return width > height && width >= 680 && fontScale <= 1.35;
}

export function libraryColumns(width: number, fontScale: number): 1 | 2 | 3 {
  const card = LIBRARY_CARD_WIDTH * Math.max(1, fontScale);
  if (width >= 3 * card + 24 && width >= 568) return 3;
  if (width >= 2 * card + 12) return 2;
  return 1;
}
