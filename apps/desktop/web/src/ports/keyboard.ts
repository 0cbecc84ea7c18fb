export interface KeyboardControl<I = string> {
  readonly id: string;
  readonly enabled: boolean;
  readonly intent: I;
}

const CONTROLS_BY_CODE: Readonly<Record<string, readonly string[]>> = {
  Space: ["pause", "resume"],
  Equal: ["intensity-up"],
  NumpadAdd: ["intensity-up"],
  Minus: ["intensity-down"],
  NumpadSubtract: ["intensity-down"],
};

// The intent of the first enabled control that the key operates.
export function keyboardControl<I>(
  code: string,
  controls: readonly KeyboardControl<I>[],
): I | undefined {
  if (!Object.hasOwn(CONTROLS_BY_CODE, code)) return undefined;
  const ids = CONTROLS_BY_CODE[code]!;
  return controls.find((control) => control.enabled && ids.includes(control.id))?.intent;
}

// Whether keyboard shortcuts must leave the target alone: it edits text.
export function editable(target: EventTarget | null): boolean {
  if (typeof Element === "undefined" || !(target instanceof Element)) return false;
  return target.closest("input, textarea, select, [contenteditable='true']") !== null;
}
