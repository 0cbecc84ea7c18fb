import type { InterfaceLocale } from "@corvanta/domain";
import type { ConsumptionOperation } from "./calls";

/** The hub's coach texts, per interface locale. */
export interface CoachHubStrings {
  readonly welcomeCard: string;
  readonly deviceReads: string;
  readonly welcomeExplains: string;
  readonly enable: string;
  readonly disable: string;
  readonly alertTitle: string;
  readonly alertCancel: string;
  readonly alertAccept: string;
  readonly needsAccess: string;
  readonly accessUnreadable: string;
  readonly checkingAccess: string;
  readonly notSaved: string;
  readonly signIn: string;
  readonly loading: string;
  readonly unavailable: string;
  readonly retry: string;
  readonly refresh: string;
  readonly available: string;
  readonly features: Readonly<Record<ConsumptionOperation, string>>;
  readonly budgetReached: string;
  readonly pending: (n: number) => string;
  readonly noFeature: string;
  readonly shared: string;
  readonly eachRequest: string;
  readonly deviceCard: string;
  readonly deviceUnlimited: string;
  readonly coachSettings: string;
}

export const COACH_HUB_STRINGS: Readonly<Record<InterfaceLocale, CoachHubStrings>> = Object.freeze({
  "es-MX": {
    welcomeCard: "Coach híbrido",
    deviceReads:
      "Tu dispositivo lee los intervalos y las instrucciones sin gastar saldo ni usar el micrófono.",
    welcomeExplains:
      "Con la bienvenida activa y ambos avisos encendidos, OpenAI presenta la sesión al empezar. Si no hay conexión o saldo, habla el dispositivo. Para conversar, toca el micrófono durante la rodada.",
    enable: "Activar bienvenida de IA",
    disable: "Desactivar bienvenida de IA",
    alertTitle: "Bienvenida con OpenAI",
    alertCancel: "Cancelar",
    alertAccept: "Activar en este dispositivo",
    needsAccess: "Requiere una cuenta con acceso al coach de voz.",
    accessUnreadable: "No pudimos verificar tu acceso.",
    checkingAccess: "Consultando acceso…",
    notSaved: "No se guardó el cambio. Vuelve a intentarlo.",
    signIn: "Inicia sesión para consultar tu consumo.",
    loading: "Consultando tu consumo…",
    unavailable: "No pudimos consultar tu consumo. Tu rodada puede continuar.",
    retry: "Reintentar",
    refresh: "Actualizar",
    available: "Usos disponibles",
    features: {
      generate_workout: "Diseños de entrenamiento",
      analyze_ride: "Análisis de rodada",
      coach_session_open: "Conversaciones de voz",
      coach_session_speak: "Bienvenidas con IA",
    },
    budgetReached: "Límite de la cuenta alcanzado.",
    pending: (n) => `En proceso · ${n}`,
    noFeature: "Tu cuenta todavía no tiene acceso al coach en la nube.",
    shared: "Saldo compartido entre tus dispositivos.",
    eachRequest: "Cada solicitud autorizada usa una unidad, incluso si el proveedor falla.",
    deviceCard: "Voz del dispositivo",
    deviceUnlimited: "Intervalos e instrucciones sin límite, incluso sin conexión.",
    coachSettings: "Configurar coach",
  },
  en: {
    welcomeCard: "Hybrid coach",
    deviceReads:
      "Your device reads intervals and instructions without using your allowance or microphone.",
    welcomeExplains:
      "With the welcome and both cues enabled, OpenAI introduces the workout. Your device takes over offline or at the limit. To talk, tap the microphone during your ride.",
    enable: "Enable AI welcome",
    disable: "Turn off AI welcome",
    alertTitle: "OpenAI welcome",
    alertCancel: "Cancel",
    alertAccept: "Enable on this device",
    needsAccess: "Requires an account with voice coach access.",
    accessUnreadable: "Could not check your access.",
    checkingAccess: "Checking access…",
    notSaved: "Change not saved. Try again.",
    signIn: "Sign in to view your usage.",
    loading: "Loading your usage…",
    unavailable: "Usage is unavailable. You can keep riding.",
    retry: "Retry",
    refresh: "Refresh",
    available: "Available uses",
    features: {
      generate_workout: "Workout designs",
      analyze_ride: "Ride analyses",
      coach_session_open: "Voice conversations",
      coach_session_speak: "AI welcomes",
    },
    budgetReached: "Account limit reached.",
    pending: (n) => `Pending · ${n}`,
    noFeature: "Cloud coaching is not enabled for your account yet.",
    shared: "Shared across your devices.",
    eachRequest: "Each authorized request uses one unit, even if the provider fails.",
    deviceCard: "On-device voice",
    deviceUnlimited: "Unlimited interval and workout cues, even offline.",
    coachSettings: "Coach settings",
  },
});
