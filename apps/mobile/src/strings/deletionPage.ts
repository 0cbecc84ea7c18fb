import type { InterfaceLocale } from "./locale";

/** Host of the operator's account-deletion pages; the link allow-list uses this same value. */
export const ACCOUNT_DELETION_HOST = "accounts.example.com";

const DELETION_PATHS: Readonly<Record<InterfaceLocale, string>> = {
  "es-MX": "/corvanta/eliminar-cuenta",
  en: "/corvanta/delete-account",
};

/** The deletion page written without a scheme, as the texts show it. */
export function accountDeletionPageAddress(locale: InterfaceLocale): string {
  return ACCOUNT_DELETION_HOST + DELETION_PATHS[locale];
}

/** The deletion page as the link that opens it. */
export function accountDeletionPageUrl(locale: InterfaceLocale): string {
  return `https://${accountDeletionPageAddress(locale)}`;
}
