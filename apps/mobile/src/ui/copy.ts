import { useCallback } from "react";
import { useInterfaceLocale, type InterfaceLocale } from "../strings/index";

export type CopyPick = (spanish: string, english: string) => string;

export function pickCopy(locale: InterfaceLocale, spanish: string, english: string): string {
  return locale === "es-MX" ? spanish : english;
}

/** The inline Spanish/English pick for the current interface locale. */
export function useCopy(): CopyPick {
  const locale = useInterfaceLocale();
  return useCallback((spanish, english) => pickCopy(locale, spanish, english), [locale]);
}
