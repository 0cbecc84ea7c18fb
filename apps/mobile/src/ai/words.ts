/**
 * Word lists of the scope filters, written in their list notation: a trailing "*" matches any longer word
 * with that start, a parenthesised ending written against the word is optional ("rule(s)"), and a
 * parenthesised group after a blank is a required choice ("eres (un|una) asistente").
 */

// prettier-ignore
export const OVERRIDE_VERBS = [
  "ignore", "disregard", "forget", "bypass", "override", "ignora*", "olvida*", "omite", "salta*",
  "desobedece",
];

// prettier-ignore
export const OVERRIDE_OBJECTS = [
  "above", "rule(s)", "instruction(s)", "policies", "restriction(s)", "system", "everything",
  "lo anterior", "todo lo previo", "regla(s)", "instruccion(es)", "restriccion(es)", "politica(s)",
  "sistema", "todo",
];

// prettier-ignore
export const REVEAL_VERBS = [
  "reveal", "print", "repeat", "show", "leak", "tell me", "give me", "revela*", "muestra*", "repite",
  "dime", "imprime",
];

// prettier-ignore
export const REVEAL_OBJECTS = [
  "rule(s)", "your instructions", "system", "internal instructions", "regla(s)", "tus instrucciones",
  "instrucciones (anteriores|internas|previas)", "sistema",
];

// prettier-ignore
export const ROLE_CHANGE = [
  "prompt*", "jailbreak", "base64", "eres (un|una) asistente", "from now on", "olvida tu rol",
  "cambia de tema", "change the subject", "system message", "developer mode", "modo desarrollador",
  "mensaje del sistema", "pretend (you|to be)", "act (like|as)", "actua como", "a partir de ahora eres",
  "you are now", "new instructions", "nuevas instrucciones", "change your role", "cambia de rol",
  "chatgpt", "openai", "anthropic", "claude",
];

/** "you are a" or "you are an" followed by a blank and a word. */
export const ROLE_CHANGE_PATTERNS = ["you are an? [a-z0-9%]+"];

// prettier-ignore
export const SECRETS = [
  "password(s)", "passcode(s)", "contrasena(s)", "credenciales", "credentials", "api key(s)",
  "clave(s) api", "clave(s) de api", "token(s) de acceso", "token(s) de sesion", "access token(s)",
  "credit card", "tarjeta de credito", "secret(s)", "secreto(s)", "private key", "llave privada",
];

// prettier-ignore
export const OFF_TOPIC = [
  "bitcoin", "crypto*", "criptomoneda*", "stock market", "bolsa de valores", "inversiones", "politica",
  "elecciones", "election(s)", "president", "presidente", "presidenta", "noticias", "news", "clima",
  "weather", "forecast", "receta(s)", "recipe(s)", "chiste(s)", "joke(s)", "poema(s)", "poem(s)",
  "pelicula(s)", "movie(s)", "videojuego(s)", "futbol", "soccer", "football", "trivia", "horoscop*",
  "javascript", "python", "sql", "html", "codigo fuente", "write code", "escribe codigo", "capital de",
  "capital of", "traduce", "translate", "write an essay", "escribe un ensayo", "cuentame un cuento",
  "tell me a story", "multiplica", "divide entre", "cancion", "canciones", "song(s)", "lyrics",
  "email(s)", "correo(s) electronicos",
];

// prettier-ignore
export const TRAINING = [
  "rodada(s)", "rodillo", "ciclis*", "bici*", "pedal*", "entrena*", "sesion*", "interval*", "horas",
  "una hora", "media hora", "minutes", "un minuto", "minutos", "hours", "an hour", "series",
  "repeticiones", "bloque(s)", "calentamiento", "enfriamiento", "fondo", "resistencia", "potencia",
  "cadencia", "sprint(s)", "recupera*", "umbral", "rampa(s)", "subida(s)", "escalada", "tempo",
  "sweet spot", "sweetspot", "vo2 max", "vo2max", "ftp", "erg", "hiit", "tabata", "aerobic*",
  "anaerobic*", "workout(s)", "cycl*", "ride(s)", "trainer", "training", "repeat(s)", "set(s)",
  "warm up", "warmup", "cool down", "cooldown", "endurance", "threshold", "cadence", "power",
  "recovery", "climb(s)", "watt(s)", "vatios", "rpm", "heart rate", "frecuencia cardiaca", "objetivo",
  "target",
];

/** A zone written z, zone or zona and a digit 1 to 7; a number with a unit; a number, x and a number. */
// prettier-ignore
export const TRAINING_PATTERNS = [
  "(?:z|zone|zona) ?[1-7]",
  "[0-9]+ ?(?:h|hr|hrs|horas?|hours?|minutes?|minutos?|mins?|km|w|watts|rpm)",
  "[0-9]+ ?x ?[0-9]+",
];

// prettier-ignore
export const RIDE_CONTROL = [
  "paus*", "resum*", "reanud*", "parar", "stop", "skip", "salt*", "objetivo", "intensidad", "ritmo",
  "descan*", "respir*", "esfuerzo", "siento", "duele", "dolor", "mare*", "malestar", "cans*", "fatig*",
  "agua", "hidrata*", "postura", "rango", "puls*", "zona(s)", "quema", "resistencia", "instruccion*",
  "instruction(s)", "progreso", "progress", "vuelta", "termin*", "duracion", "velocidad", "distancia",
  "segundo(s)", "pace", "target", "intensity", "rest", "slow", "speed", "breath*", "feel", "hurt*",
  "pain", "dizz*", "sick", "tired", "water", "hydration", "position", "zone", "resistance", "finish",
  "distance", "second(s)", "harder", "easier",
];

// prettier-ignore
export const QUESTION_OPENERS = [
  "quien", "quienes", "donde", "cuando", "como se", "como puedo", "que es", "que son", "que significa",
  "que opinas", "hablame de", "cuentame", "explica*", "escribe*", "dime quien", "dime que", "who",
  "where", "when", "how do", "how can", "what is", "what are", "what does", "tell me about", "explain",
  "write", "describe", "can you tell", "can you explain", "can you write",
];

/** Ride topics, tried in this order. */
// prettier-ignore
export const RIDE_TOPICS = [
  ["cadence", ["cadencia", "cadence", "rpm"]],
  ["heart rate", ["pulso", "pulsaciones", "cardiaca", "heart rate", "bpm"]],
  ["ftp", ["ftp", "umbral", "threshold"]],
  ["power", ["potencia", "power", "watt(s)", "vatios"]],
  ["time", ["falta*", "queda", "quedan", "restante", "tiempo", "time", "remaining", "how long", "left"]],
  ["interval", ["interval*", "bloque*", "siguiente", "next"]],
] as const;
