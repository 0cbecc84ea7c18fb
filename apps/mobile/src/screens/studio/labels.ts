import type { Goal } from "../../program/schema";
import { useInterfaceLocale } from "../../strings/index";

const GOALS = {
  "es-MX": {
    start: "Empezar",
    endurance: "Resistencia",
    vo2: "VO₂ máx.",
    ftp: "FTP",
    climb: "Subidas",
    fondo: "Gran fondo",
    race: "Competencia",
    maintain: "Mantener",
  },
  en: {
    start: "Get started",
    endurance: "Endurance",
    vo2: "VO₂ máx.",
    ftp: "FTP",
    climb: "Climbing",
    fondo: "Gran fondo",
    race: "Race",
    maintain: "Maintain",
  },
} as const satisfies Record<string, { [G in Goal]: string }>;

const INITIALS = {
  "es-MX": ["L", "M", "X", "J", "V", "S", "D"],
  en: ["M", "T", "W", "T", "F", "S", "S"],
} as const;

/** Goal names and weekday initials (Monday first) in the interface locale. */
export function useLabels(): {
  goals: { readonly [G in Goal]: string };
  weekdays: readonly string[];
} {
  const locale = useInterfaceLocale();
  return { goals: GOALS[locale], weekdays: INITIALS[locale] };
}
