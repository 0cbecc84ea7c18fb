import { AppState } from "react-native-web";

export type AppStateWord = "active" | "background" | "inactive";
export type RuntimeSignal = "foregrounded" | "backgrounded";

/** The application's foreground state; on the desktop it follows the web view's page visibility. */
export interface AppStatePort {
  current(): AppStateWord;
  subscribe(listener: (state: AppStateWord) => void): () => void;
}

const wordOf = (state: unknown): AppStateWord =>
  state === "active" || state === "background" ? state : "inactive";

/** "active" is foregrounded; everything else is backgrounded. */
export const mapAppStateToRuntimeSignal = (state: AppStateWord): RuntimeSignal =>
  state === "active" ? "foregrounded" : "backgrounded";

/** The app-state port over the UI framework's application state. */
export function createAppStatePort(source: typeof AppState = AppState): AppStatePort {
  return {
    current: () => wordOf(source.currentState),
    subscribe(listener) {
      const subscription = source.addEventListener("change", (state) => listener(wordOf(state)));
      return () => subscription.remove();
    },
  };
}
