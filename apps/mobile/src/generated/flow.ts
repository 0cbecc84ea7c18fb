import type { GeneratedWorkout } from "./builder";
import type { DesignFailure, GenerateResult } from "./calls";

/** Where the create-workout screen stands. */
export type CreateWorkoutState =
  | { readonly step: "notice"; readonly saving: boolean; readonly failed: boolean }
  | { readonly step: "request"; readonly text: string; readonly error: DesignFailure | null }
  | { readonly step: "notEnabled"; readonly text: string }
  | { readonly step: "designing"; readonly text: string }
  | {
      readonly step: "preview";
      readonly text: string;
      readonly workout: GeneratedWorkout;
      readonly saving: boolean;
      readonly saveFailed: boolean;
    };

export interface CreateWorkoutFlowDependencies {
  /** True when the rider acknowledged the current design notice. */
  readonly noticeSeen: () => boolean;
  readonly acknowledgeNotice: () => Promise<boolean>;
  readonly generate: (text: string, signal: AbortSignal) => Promise<GenerateResult>;
  readonly save: (workout: GeneratedWorkout) => Promise<boolean>;
  /** Called with the saved workout's id while the screen is attached. */
  readonly onSaved: (id: string) => void;
  readonly checkAccess: (signal: AbortSignal) => Promise<boolean | null>;
}

/** The create-workout flow; one access check and one design at a time, late answers dropped. */
export interface CreateWorkoutFlow {
  getState(): CreateWorkoutState;
  subscribe(listener: () => void): () => void;
  acknowledge(): void;
  setText(text: string): void;
  design(): void;
  save(): void;
  another(): void;
  attach(): void;
  detach(): void;
}

/** The create-workout flow over its dependencies. */
export function createCreateWorkoutFlow(deps: CreateWorkoutFlowDependencies): CreateWorkoutFlow {
  let state: CreateWorkoutState = deps.noticeSeen()
    ? { step: "request", text: "", error: null }
    : { step: "notice", saving: false, failed: false };
  let attached = false;
  let access: AbortController | null = null;
  let designing: AbortController | null = null;
  const listeners = new Set<() => void>();

  function set(next: CreateWorkoutState): void {
    state = Object.freeze(next);
    for (const listener of [...listeners]) listener();
  }

  function cancelAccess(): void {
    access?.abort();
    access = null;
  }

  function cancelDesign(): void {
    designing?.abort();
    designing = null;
  }

  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    acknowledge() {
      if (state.step !== "notice" || state.saving) return;
      const saving = { step: "notice", saving: true, failed: false } as const;
      set(saving);
      void deps.acknowledgeNotice().then(
        (done) => {
          if (state !== saving) return;
          set(
            done
              ? { step: "request", text: "", error: null }
              : { ...saving, saving: false, failed: true },
          );
        },
        () => {
          if (state === saving) set({ ...saving, saving: false, failed: true });
        },
      );
    },
    setText(text) {
      if (state.step === "request") set({ step: "request", text, error: null });
    },
    design() {
      if (state.step !== "request") return;
      const { text } = state;
      const trimmed = text.trim();
      if (trimmed === "") return;
      cancelAccess();
      cancelDesign();
      const controller = new AbortController();
      designing = controller;
      set({ step: "designing", text });
      const answer = deps
        .generate(trimmed, controller.signal)
        .catch((): GenerateResult => ({ ok: false, failure: { kind: "unavailable" } }));
      void answer.then((result) => {
        if (designing !== controller) return;
        designing = null;
        if (result.ok) {
          set({ step: "preview", text, workout: result.workout, saving: false, saveFailed: false });
        } else if (result.failure.kind === "not_enabled") {
          set({ step: "notEnabled", text });
        } else {
          set({ step: "request", text, error: result.failure });
        }
      });
    },
    save() {
      if (state.step !== "preview" || state.saving) return;
      const saving = { ...state, saving: true, saveFailed: false };
      set(saving);
      void deps.save(saving.workout).then(
        (done) => {
          if (state !== saving) return;
          set({ ...saving, saving: false, saveFailed: !done });
          if (done && attached) deps.onSaved(saving.workout.id);
        },
        () => {
          if (state === saving) set({ ...saving, saving: false, saveFailed: true });
        },
      );
    },
    another() {
      if (state.step === "preview" && !state.saving)
        set({ step: "request", text: state.text, error: null });
    },
    attach() {
      attached = true;
      cancelAccess();
      const controller = new AbortController();
      access = controller;
      void deps.checkAccess(controller.signal).then(
        (enabled) => {
          if (access !== controller) return;
          access = null;
          if (enabled !== false) return;
          if (state.step === "notice") set({ step: "notEnabled", text: "" });
          else if (state.step === "request") set({ step: "notEnabled", text: state.text });
        },
        () => {
          if (access === controller) access = null;
        },
      );
    },
    detach() {
      attached = false;
      cancelAccess();
      const wasDesigning = designing !== null;
      cancelDesign();
      if (wasDesigning && state.step === "designing")
        set({ step: "request", text: state.text, error: null });
    },
  };
}
