import type { InterfaceLocale } from "@corvanta/domain";

/** A notice shown once before an AI feature sends anything. */
export interface AiNotice {
  readonly title: string;
  readonly paragraphs: readonly string[];
}

export const WORKOUT_NOTICE_VERSION = "workout-generation-v1";
export const ANALYSIS_NOTICE_VERSION = "ride-analysis-v1";

/** The workout-design notice, per interface locale. */
export const WORKOUT_GENERATION_V1: Readonly<Record<InterfaceLocale, AiNotice>> = Object.freeze({
  "es-MX": {
    title: "Diseñar entrenamientos con Claude",
    paragraphs: [
      "Para diseñar tu entrenamiento, Corvanta envía a Anthropic, la empresa que creó Claude, solo el texto que escribes. No envía tu cuenta, tu FTP ni tus rodadas, y Corvanta no guarda ese texto. Anthropic lo procesa según sus condiciones. Evita escribir datos personales o de salud.",
      "Los entrenamientos que guardes se guardan en tu cuenta, en Supabase, para que no los pierdas si cambias de teléfono. Puedes borrarlos cuando quieras; si ya rodaste uno, se oculta de tu lista y tus rodadas lo conservan.",
    ],
  },
  en: {
    title: "Design workouts with Claude",
    paragraphs: [
      "To design your workout, Corvanta sends Anthropic, the company that made Claude, only the text you write. It does not send your account, your FTP or your rides, and Corvanta does not keep that text. Anthropic processes it under its terms. Avoid writing personal or health details.",
      "The workouts you save are stored in your account, at Supabase, so you do not lose them if you change phones. You can delete them whenever you want; if you already rode one, it is hidden from your list and your rides keep it.",
    ],
  },
});

/** The ride-analysis notice, per interface locale. */
export const ANALYSIS_NOTICE: Readonly<Record<InterfaceLocale, AiNotice>> = Object.freeze({
  "es-MX": {
    title: "¿Compartir este resumen?",
    paragraphs: [
      "Enviar una vez a Anthropic el idioma, segundos activos, medidos y en rango y medias de objetivo, potencia y cadencia de hasta 24 bloques. Se excluyen tus notas y tu historial. Requiere conexión, acceso y consume una consulta.",
    ],
  },
  en: {
    title: "Share this summary?",
    paragraphs: [
      "Send language, active, measured and in-range seconds plus target, power and cadence averages for up to 24 blocks to Anthropic once. Notes and history stay private. Requires access and a connection. Uses one request.",
    ],
  },
});
