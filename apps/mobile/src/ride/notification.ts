import type { InterfaceLocale } from "@corvanta/domain";

/** The title and body of the system's ride notification. */
export interface NotificationCopy {
  readonly title: string;
  readonly body: string;
}

/** The ride notification of a ride with a trainer, per interface locale. */
export const ACTIVE_RIDE_NOTIFICATION_COPY: Readonly<Record<InterfaceLocale, NotificationCopy>> =
  Object.freeze({
    "es-MX": Object.freeze({ title: "Rodada en curso", body: "Tu entrenador sigue el plan." }),
    en: Object.freeze({ title: "Ride in progress", body: "Your trainer is following the plan." }),
  });

/** The ride notification of a ride without a trainer, per interface locale. */
export const TRAINERLESS_RIDE_NOTIFICATION_COPY: Readonly<
  Record<InterfaceLocale, NotificationCopy>
> = Object.freeze({
  "es-MX": Object.freeze({ title: "Rodada en curso", body: "Rodada sin entrenador inteligente." }),
  en: Object.freeze({ title: "Ride in progress", body: "Riding without a smart trainer." }),
});
