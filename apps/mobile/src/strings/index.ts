import { useSyncExternalStore } from "react";
import { en } from "./en";
import { esMX } from "./es-MX";
import { getInterfaceLocale, subscribeInterfaceLocale, type InterfaceLocale } from "./locale";
import type { StringTable } from "./table";

export const STRINGS: Readonly<Record<InterfaceLocale, StringTable>> = Object.freeze({
  "es-MX": esMX,
  en,
});

export function getStrings(locale: InterfaceLocale): StringTable {
  return STRINGS[locale];
}

export function useInterfaceLocale(): InterfaceLocale {
  return useSyncExternalStore(subscribeInterfaceLocale, getInterfaceLocale, getInterfaceLocale);
}

export function useStrings(): StringTable {
  return getStrings(useInterfaceLocale());
}

export {
  DEFAULT_INTERFACE_LOCALE,
  INTERFACE_LOCALES,
  getInterfaceLocale,
  isInterfaceLocale,
  notifyInterfaceLocaleChanged,
  setInterfaceLocaleProvider,
  subscribeInterfaceLocale,
  type InterfaceLocale,
  type InterfaceLocaleProvider,
} from "./locale";
export {
  ACCOUNT_DELETION_HOST,
  accountDeletionPageAddress,
  accountDeletionPageUrl,
} from "./deletionPage";
export { fillPlaceholders, placeholderNames, type PlaceholderValues } from "./fill";
export type { Arg, StringTable } from "./table";
