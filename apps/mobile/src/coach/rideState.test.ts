import { describe, expect, it } from "vitest";
import { isRideState } from "../ai";
import { buildCoachRideState, coachClock } from "./rideState";
import { rideView } from "./testing";

describe("buildCoachRideState", () => {
  it.each([
    [
      "a riding trainer with every line",
      rideView({ intensityPercent: 95 }),
      250,
      [
        "Estado de la rodada: rodando. Transcurrido 2:05, restante 7:55, total 10:00.",
        "Intervalo actual: 2 de 3 (estable), objetivo 180 watts (72% FTP), faltan 0:55.",
        "Intensidad ajustada al 95%.",
        "Siguiente intervalo: 120 watts (48% FTP), duración 5:00.",
        "Lecturas actuales: potencia 184 watts (en objetivo), cadencia 91 rpm, frecuencia cardiaca 142 pulsaciones, FTP 250 watts.",
      ],
    ],
    [
      "the last interval of a ramp, without a trainer, past an hour",
      rideView({
        state: "erg-off",
        trainer: "disconnected",
        elapsedSeconds: 3_725.9,
        remainingSeconds: 60,
        currentInterval: {
          index: 3,
          count: 3,
          targetWatts: null,
          targetFtpPercent: 61.5,
          endsInSeconds: 60,
          ramp: true,
        },
        nextInterval: null,
        cadence: null,
        heartRate: null,
      }),
      null,
      [
        "Estado de la rodada: rodando con ERG apagado (sin rodillo). Transcurrido 1:02:05, restante 1:00, total 1:03:05.",
        "Intervalo actual: 3 de 3 (rampa), objetivo 62% FTP, faltan 1:00.",
        "Siguiente intervalo: ninguno, después termina la rodada.",
      ],
    ],
    [
      "a paused ride above target",
      rideView({
        state: "paused",
        currentInterval: null,
        nextInterval: null,
        targetStatus: { kind: "above", watts: 12.4 },
        cadence: null,
        heartRate: null,
      }),
      null,
      [
        "Estado de la rodada: en pausa. Transcurrido 2:05, restante 7:55, total 10:00.",
        "Lecturas actuales: potencia 184 watts (12 watts arriba del objetivo).",
      ],
    ],
    [
      "a preflight, below target",
      rideView({
        state: "preflight",
        targetStatus: { kind: "below", watts: 8 },
        currentInterval: null,
        nextInterval: null,
        heartRate: null,
      }),
      null,
      [
        "Estado de la rodada: en espera. Transcurrido 2:05, restante 7:55, total 10:00.",
        "Lecturas actuales: potencia 184 watts (8 watts abajo del objetivo), cadencia 91 rpm.",
      ],
    ],
  ] as const)("%s", (_, view, ftp, lines) => {
    const text = buildCoachRideState(view, ftp);
    expect(text.split("\n")).toEqual(lines);
    expect(isRideState(text)).toBe(true);
  });

  it.each([
    [0, "0:00"],
    [59.9, "0:59"],
    [3_599, "59:59"],
    [3_600, "1:00:00"],
    [-5, "0:00"],
  ])("clock of %s s is %s", (seconds, text) => {
    expect(coachClock(seconds)).toBe(text);
  });
});
