export type InterfaceLocale = "es-MX" | "en";

export const INTERFACE_LOCALES: readonly InterfaceLocale[] = ["es-MX", "en"];

export const DEFAULT_INTERFACE_LOCALE: InterfaceLocale = "es-MX";

export type InterfaceLocaleProvider = () => InterfaceLocale;

type Listener = () => void;

let provider: InterfaceLocaleProvider = () => DEFAULT_INTERFACE_LOCALE;
const listeners = new Set<Listener>();

export function isInterfaceLocale(value: unknown): value is InterfaceLocale {
  return value === "es-MX" || value === "en";
}

export function getInterfaceLocale(): InterfaceLocale {
  return provider();
}

export function setInterfaceLocaleProvider(next: InterfaceLocaleProvider): void {
  provider = next;
}

export function subscribeInterfaceLocale(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** Calls every listener in the order added; one removed while this runs is skipped, the rest still run. */
export function notifyInterfaceLocaleChanged(): void {
  for (const listener of [...listeners]) {
    if (listeners.has(listener)) listener();
  }
}
