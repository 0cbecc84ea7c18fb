import { editable } from "../ports/keyboard";

export interface BackEvent {
  readonly type: "hardwareBackPress";
  readonly timeStamp: number;
}

export type BackHandlerFn = (event: BackEvent) => unknown;

// The back-button stand-in: later registrations are asked first; Escape presses them.
export function createBackHandler() {
  const handlers: BackHandlerFn[] = [];
  return {
    addEventListener(_event: "hardwareBackPress", handler: BackHandlerFn): { remove(): void } {
      handlers.push(handler);
      return {
        remove() {
          const at = handlers.lastIndexOf(handler);
          if (at >= 0) handlers.splice(at, 1);
        },
      };
    },
    // Escape as back, unless the key repeats, is taken, edits text or a dialog is open.
    handleKey(event: KeyboardEvent, page: Document): void {
      if (event.key !== "Escape" || event.repeat || event.defaultPrevented) return;
      if (editable(event.target)) return;
      if (page.querySelector('[aria-modal="true"], [role="dialog"]') !== null) return;
      const back: BackEvent = { type: "hardwareBackPress", timeStamp: event.timeStamp };
      for (const handler of [...handlers].reverse()) {
        if (handler(back)) {
          event.preventDefault();
          return;
        }
      }
    },
  };
}

// F5 and Cmd/Ctrl+R never reload the page.
export function blockReloadKeys(event: KeyboardEvent): void {
  const reload =
    event.key === "F5" || ((event.metaKey || event.ctrlKey) && event.key.toLowerCase() === "r");
  if (reload) event.preventDefault();
}
