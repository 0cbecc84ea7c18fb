const RIDE_STATE_MAX_LENGTH = 1200;

const CLOCK = "\\d{1,2}(?::[0-5]\\d){1,2}";
const WATTS = "\\d{1,5}";
const PERCENT = "\\d{1,3}";
const INTERVAL = "\\d{1,5}";
const TARGET = `(?:${WATTS} watts \\(${PERCENT}% FTP\\)|${PERCENT}% FTP)`;
const PHASES = [
  "rodando",
  "rodando con ERG apagado",
  "en pausa",
  "reconectando rodillo",
  "en cuenta regresiva",
  "terminando",
  "en espera",
];

const HEADER =
  `Estado de la rodada: (?:${PHASES.join("|")})(?: \\(sin rodillo\\))?\\. ` +
  `Transcurrido ${CLOCK}, restante ${CLOCK}, total ${CLOCK}\\.`;
const CURRENT_INTERVAL =
  `Intervalo actual: ${INTERVAL} de ${INTERVAL} \\((?:rampa|estable)\\), ` +
  `objetivo ${TARGET}, faltan ${CLOCK}\\.`;
const INTENSITY = `Intensidad ajustada al ${PERCENT}%\\.`;
const NEXT_INTERVAL = `Siguiente intervalo: (?:ninguno, después termina la rodada|${TARGET}, duración ${CLOCK})\\.`;
const READING =
  `(?:potencia ${WATTS} watts(?: \\(en objetivo\\)| \\(${WATTS} watts (?:arriba|abajo) del objetivo\\))?` +
  `|cadencia \\d{1,3} rpm|frecuencia cardiaca \\d{1,3} pulsaciones|FTP \\d{1,4} watts)`;
const READINGS = `Lecturas actuales: (${READING}(?:, ${READING}){0,3})\\.`;

const RIDE_STATE = new RegExp(
  `^${HEADER}(?:\\n${CURRENT_INTERVAL})?(?:\\n${INTENSITY})?(?:\\n${NEXT_INTERVAL})?(?:\\n${READINGS})?$`,
);

/** Whether a text has exactly the shape of the machine-made ride-state text. */
export function isRideState(text: string): boolean {
  if (text.length > RIDE_STATE_MAX_LENGTH) return false;
  const match = RIDE_STATE.exec(text);
  if (match === null) return false;
  const readings = match[1];
  if (readings === undefined) return true;
  const firstWords = readings.split(", ").map((reading) => reading.split(" ")[0]);
  return new Set(firstWords).size === firstWords.length;
}
