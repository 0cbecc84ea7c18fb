import type { CockpitView } from "../cockpit/view";
import { MAX_RIDE_STATE_CHARACTERS, sanitizeCoachText } from "./calls";

/** What the coach reads of the cockpit view (the cockpit view model's own member names). */
export interface CoachRideView {
  readonly state: string;
  readonly terminal: boolean;
  readonly trainer: string;
  readonly elapsedSeconds: number;
  readonly remainingSeconds: number;
  readonly intensityPercent: number;
  readonly currentInterval: CockpitView["currentInterval"];
  readonly nextInterval: CockpitView["nextInterval"];
  readonly power3s: number | null;
  readonly cadence: number | null;
  readonly heartRate: number | null;
  readonly targetStatus: {
    readonly kind: "on-target" | "above" | "below";
    readonly watts: number;
  } | null;
}

/** Cockpit states in which the ride runs for the coach. */
export const RUNNING_STATES: ReadonlySet<string> = new Set(["riding", "erg-off", "countdown"]);

const STATE_WORDS: Readonly<Record<string, string>> = {
  riding: "rodando",
  "erg-off": "rodando con ERG apagado",
  paused: "en pausa",
  reconnecting: "reconectando rodillo",
  countdown: "en cuenta regresiva",
  ending: "terminando",
};

const two = (n: number) => n.toString().padStart(2, "0");

/** m:ss, or h:mm:ss from one hour on, of whole seconds. */
export function coachClock(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  const h = Math.floor(whole / 3600);
  const m = Math.floor((whole % 3600) / 60);
  const s = whole % 60;
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}

/** "<W> watts (<P>% FTP)", or "<P>% FTP" when the watts are unknown. */
export function targetText(watts: number | null, percent: number | null): string {
  const p = Math.round(percent ?? 0);
  return watts === null ? `${p}% FTP` : `${Math.round(watts)} watts (${p}% FTP)`;
}

/** The machine-made ride-state text the coach is given. */
export function buildCoachRideState(view: CoachRideView, ftpWatts: number | null): string {
  const elapsed = Math.max(0, Math.floor(view.elapsedSeconds));
  const remaining = Math.max(0, Math.floor(view.remainingSeconds));
  const noTrainer = view.trainer !== "connected" ? " (sin rodillo)" : "";
  const lines = [
    `Estado de la rodada: ${STATE_WORDS[view.state] ?? "en espera"}${noTrainer}. ` +
      `Transcurrido ${coachClock(elapsed)}, restante ${coachClock(remaining)}, total ${coachClock(elapsed + remaining)}.`,
  ];
  const current = view.currentInterval;
  if (current !== null) {
    lines.push(
      `Intervalo actual: ${current.index} de ${current.count} (${current.ramp ? "rampa" : "estable"}), ` +
        `objetivo ${targetText(current.targetWatts, current.targetFtpPercent)}, faltan ${coachClock(current.endsInSeconds)}.`,
    );
  }
  if (view.intensityPercent !== 100)
    lines.push(`Intensidad ajustada al ${Math.round(view.intensityPercent)}%.`);
  const next = view.nextInterval;
  if (next !== null) {
    lines.push(
      `Siguiente intervalo: ${targetText(next.targetWatts, next.targetFtpPercent)}, duración ${coachClock(next.durationSeconds)}.`,
    );
  } else if (current !== null) {
    lines.push("Siguiente intervalo: ninguno, después termina la rodada.");
  }
  const readings: string[] = [];
  if (view.power3s !== null && view.trainer === "connected") {
    const status = view.targetStatus;
    const beside =
      status === null
        ? ""
        : status.kind === "on-target"
          ? " (en objetivo)"
          : ` (${Math.round(status.watts)} watts ${status.kind === "above" ? "arriba" : "abajo"} del objetivo)`;
    readings.push(`potencia ${Math.round(view.power3s)} watts${beside}`);
  }
  if (view.cadence !== null) readings.push(`cadencia ${Math.round(view.cadence)} rpm`);
  if (view.heartRate !== null)
    readings.push(`frecuencia cardiaca ${Math.round(view.heartRate)} pulsaciones`);
  if (ftpWatts !== null) readings.push(`FTP ${Math.round(ftpWatts)} watts`);
  if (readings.length > 0) lines.push(`Lecturas actuales: ${readings.join(", ")}.`);
  return lines
    .map((line) => sanitizeCoachText(line, MAX_RIDE_STATE_CHARACTERS))
    .join("\n")
    .slice(0, MAX_RIDE_STATE_CHARACTERS);
}
