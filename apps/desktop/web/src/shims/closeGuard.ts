import { defaultInvoke, type Invoke } from "../ports/invoke";

// What the close guard needs to know about the ride (the cockpit fills it).
export interface CloseGuardRide {
  // Whether the ride holds navigation back, and the engine's phase (null without an engine).
  read(): { readonly blocksNavigation: boolean; readonly phase: string | null };
  requestEnd(): void;
  release(): Promise<void> | void;
}

export interface CloseGuardDependencies {
  readonly ride: () => CloseGuardRide;
  readonly locale: () => string;
  readonly destroyWindow: () => Promise<void>;
  readonly invoke?: Invoke;
}

const ENDABLE_PHASES: ReadonlySet<string> = new Set([
  "riding",
  "erg-off",
  "manual-pause",
  "reconnecting",
]);

const NOTICE = {
  "es-MX": {
    title: "Rodada en curso",
    message: "Espera a que termine la operación y finaliza la rodada antes de cerrar Corvanta.",
    accept: "Volver",
  },
  en: {
    title: "Ride in progress",
    message: "Wait for this operation to finish and end your ride before closing Corvanta.",
    accept: "Go back",
  },
} as const;

// The answer to the main window's close request: it always holds the window, and destroys it
// itself once no ride stands in the way.
export function createCloseGuard(deps: CloseGuardDependencies) {
  const invoke = deps.invoke ?? defaultInvoke;
  let handling = false;

  async function decide(): Promise<void> {
    const ride = deps.ride();
    const { blocksNavigation, phase } = ride.read();
    if (blocksNavigation) {
      if (phase !== null && ENDABLE_PHASES.has(phase)) {
        ride.requestEnd();
        return;
      }
      if (phase === "ending") return;
      const notice = deps.locale() === "es-MX" ? NOTICE["es-MX"] : NOTICE.en;
      try {
        await invoke("confirm_action", { ...notice, cancel: null });
      } catch {
        // The notice is informational; the window stays either way.
      }
      return;
    }
    try {
      await ride.release();
    } finally {
      await deps.destroyWindow();
    }
  }

  return async function onCloseRequested(event: { preventDefault(): void }): Promise<void> {
    event.preventDefault();
    if (handling) return;
    handling = true;
    try {
      await decide();
    } finally {
      handling = false;
    }
  };
}

export const NO_RIDE: CloseGuardRide = {
  read: () => ({ blocksNavigation: false, phase: null }),
  requestEnd: () => undefined,
  release: () => undefined,
};
