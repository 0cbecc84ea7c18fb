/** The console's profile plot height for a window height. */
export function ridePlotHeight(windowHeight: number): number {
  const share = windowHeight < 725 ? 0.13 : 0.18;
  return Math.min(180, Math.round(windowHeight * share));
}
