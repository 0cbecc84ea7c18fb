/** The parts of a key event the ride keyboard reads. */
export interface RideKeyEvent {
  readonly code: string;
  readonly repeat: boolean;
  readonly isComposing: boolean;
  readonly defaultPrevented: boolean;
  readonly metaKey: boolean;
  readonly ctrlKey: boolean;
  readonly altKey: boolean;
  readonly target: EventTarget | null;
}

/** A dock control as the keyboard sees it. */
export interface RideKeyControl<I> {
  readonly id: string;
  readonly enabled: boolean;
  readonly intent: I;
}

/** What the ride keyboard consults besides the event. */
export interface RideKeyContext<I> {
  readonly controls: readonly RideKeyControl<I>[];
  /** Whether a modal or dialog is open. */
  readonly dialogOpen: boolean;
  /** The host's key map: the intent of the first enabled control the key names. */
  readonly keyboardControl: (code: string, controls: readonly RideKeyControl<I>[]) => I | undefined;
  /** The host's rule for targets that edit text. */
  readonly editable: (target: EventTarget | null) => boolean;
}

const focusedActivator = (target: EventTarget | null): boolean =>
  typeof Element !== "undefined" &&
  target instanceof Element &&
  target.closest("button, a[href], [role='button'], [role='link']") !== null;

/**
 * The intent a key press dispatches in the cockpit, or undefined when the key is left alone: repeats,
 * composition, handled events, Command/Control/Alt, text fields, open dialogs, and Space on a button or link.
 */
export function rideKeyIntent<I>(event: RideKeyEvent, context: RideKeyContext<I>): I | undefined {
  if (event.repeat || event.isComposing || event.defaultPrevented) return undefined;
  if (event.metaKey || event.ctrlKey || event.altKey) return undefined;
  if (context.dialogOpen || context.editable(event.target)) return undefined;
  if (event.code === "Space" && focusedActivator(event.target)) return undefined;
  return context.keyboardControl(event.code, context.controls);
}

/** Whether a modal or dialog is open in the document. */
export function documentHasOpenDialog(doc: Document): boolean {
  return (
    doc.querySelector(
      "dialog[open], [aria-modal='true'], [role='dialog'], [role='alertdialog']",
    ) !== null
  );
}
