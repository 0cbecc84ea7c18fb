import type { InterfaceLocale } from "@corvanta/domain";
import type { AnalysisFailure } from "./analysis";

/** The analysis request's own texts, per interface locale. */
export interface AnalysisStrings {
  readonly button: string;
  readonly running: string;
  readonly signIn: string;
  readonly accessDenied: string;
  readonly accessUnknown: string;
  readonly cancel: string;
  readonly send: string;
  readonly failures: Readonly<Record<AnalysisFailure, string>>;
}

export const ANALYSIS_STRINGS: Readonly<Record<InterfaceLocale, AnalysisStrings>> = Object.freeze({
  "es-MX": {
    button: "Interpretar con Claude",
    running: "Analizando…",
    signIn: "Inicia sesión para pedir un análisis.",
    accessDenied: "El análisis no está habilitado para tu cuenta.",
    accessUnknown: "No pudimos verificar el acceso. Tu resumen sigue disponible.",
    cancel: "Cancelar",
    send: "Enviar una vez",
    failures: {
      budget: "Cupo agotado o saldo insuficiente. Revisa Más → Centro de consumo.",
      not_enabled: "El análisis no está habilitado para tu cuenta.",
      limit: "Límite diario alcanzado. Inténtalo mañana.",
      unavailable: "Análisis no disponible. Tu resumen está en el dispositivo.",
    },
  },
  en: {
    button: "Analyze with Claude",
    running: "Analyzing…",
    signIn: "Sign in to request an analysis.",
    accessDenied: "Analysis is not enabled for your account.",
    accessUnknown: "Could not check access. Your summary is still available.",
    cancel: "Cancel",
    send: "Send once",
    failures: {
      budget: "Allowance reached or insufficient budget. Check More → Usage center.",
      not_enabled: "Analysis is not enabled for this account.",
      limit: "Daily limit reached. Try tomorrow.",
      unavailable: "Analysis unavailable. Your summary is on the device.",
    },
  },
});
