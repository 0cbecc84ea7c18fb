import { libraryColumns, MaxContentWidth, splitPanes } from "../../theme/index";

/** Width of the controls panel beside the grid when panes are split. */
export const LIBRARY_PANEL_WIDTH = 316;
/** Space between cards, across and below. */
export const LIBRARY_CARD_GAP = 12;

/** Window size, safe-area insets and font scale the grid is laid out for. */
export interface LibraryWindow {
  readonly width: number;
  readonly height: number;
  readonly insetLeft: number;
  readonly insetRight: number;
  readonly fontScale: number;
}

/** How the library is laid out: controls beside or above, grid width, columns and card width. */
export interface LibraryGrid {
  readonly split: boolean;
  readonly panelWidth: number;
  readonly gridWidth: number;
  readonly columns: 1 | 2 | 3;
  readonly cardWidth: number;
}

/** The library's panel and grid geometry for a window. */
export function libraryGrid(window: LibraryWindow): LibraryGrid {
  const available = Math.max(
    0,
    Math.min(window.width - window.insetLeft - window.insetRight, MaxContentWidth),
  );
  const split = splitPanes(available, window.height, window.fontScale);
  const panelWidth = split ? LIBRARY_PANEL_WIDTH : 0;
  const gridWidth = Math.max(0, available - panelWidth - 32);
  const columns = libraryColumns(gridWidth, window.fontScale);
  const cardWidth = Math.max(0, (gridWidth - LIBRARY_CARD_GAP * (columns - 1)) / columns);
  return { split, panelWidth, gridWidth, columns, cardWidth };
}

/** The rows of a windowed grid that intersect the viewport, with one row of overscan each side. */
export function visibleRows(
  rowCount: number,
  rowHeight: number,
  scrollTop: number,
  viewportHeight: number,
): { readonly first: number; readonly last: number } {
  if (rowCount <= 0 || rowHeight <= 0) return { first: 0, last: -1 };
  const first = Math.max(0, Math.floor(scrollTop / rowHeight) - 1);
  const last = Math.min(rowCount - 1, Math.ceil((scrollTop + viewportHeight) / rowHeight));
  return { first, last: Math.max(first - 1, last) };
}
