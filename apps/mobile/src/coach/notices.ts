import type { InterfaceLocale } from "@corvanta/domain";
import type { AiNotice } from "../generated/notices";

/** The conversation notice, per interface locale. */
export const VOICE_COACH_V1: Readonly<Record<InterfaceLocale, AiNotice>> = Object.freeze({
  "es-MX": {
    title: "Coach de voz",
    paragraphs: [
      "Mientras hablas con el coach, Corvanta envía a OpenAI tu voz y el estado de tu rodada: los tiempos, el intervalo actual y el siguiente con su potencia objetivo, tu potencia, tu cadencia, tu frecuencia cardiaca si la registras y tu FTP. También las últimas frases de la conversación, para continuarla. Corvanta no agrega tu cuenta, tu nombre ni tu correo, y no envía el archivo de tu rodada. Lo que digas en voz alta sí llega a OpenAI: evita decir datos personales o de salud.",
      "Corvanta no guarda tu voz ni la conversación. OpenAI las procesa según sus condiciones. El micrófono solo se usa mientras la sesión está abierta. El coach solo habla: no cambia la resistencia ni controla tu rodillo, y no da consejo médico.",
    ],
  },
  en: {
    title: "Voice coach",
    paragraphs: [
      "While you talk to the coach, Corvanta sends OpenAI your voice and the state of your ride: the times, the current and next interval with their target power, your power, your cadence, your heart rate if you record it, and your FTP. Also the last lines of the conversation, to carry it on. Corvanta does not add your account, your name or your email, and it does not send your ride file. What you say out loud does reach OpenAI: avoid saying personal or health details.",
      "Corvanta does not keep your voice or the conversation. OpenAI processes them under its terms. The microphone is used only while a session is open. The coach only talks: it does not change the resistance or control your trainer, and it gives no medical advice.",
    ],
  },
});

/** The AI welcome notice, per interface locale. */
export const WELCOME_NOTICE: Readonly<Record<InterfaceLocale, string>> = Object.freeze({
  "es-MX":
    "Al empezar una rodada, Corvanta podrá enviar a OpenAI la duración, el número de intervalos, la potencia objetivo inicial y tus preferencias de voz, tono e idioma para generar una bienvenida. El nombre, la descripción y los avisos del entrenamiento se quedan en tu dispositivo. El micrófono permanece apagado. Cada bienvenida nueva usa un cupo de tu cuenta. Puedes desactivarla aquí cuando quieras.",
  en: "When a ride starts, Corvanta may send OpenAI its duration, interval count, initial power target and your voice, tone and language settings to generate a spoken welcome. The workout name, description and cues stay on your device. The microphone stays off. Each new welcome uses one of your account’s credits. You can turn it off here at any time.",
});
