import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { canonicalWelcome, isRideState } from "./index";

const HEADER = "Estado de la rodada: rodando. Transcurrido 12:05, restante 1:02:55, total 1:15:00.";
const INTERVAL = "Intervalo actual: 3 de 8 (estable), objetivo 250 watts (100% FTP), faltan 2:30.";
const INTENSITY = "Intensidad ajustada al 95%.";
const NEXT = "Siguiente intervalo: 60% FTP, duración 5:00.";
const READINGS = "Lecturas actuales: potencia 248 watts (en objetivo), cadencia 92 rpm.";

describe("isRideState", () => {
  it.each<[string, string, boolean]>([
    ["header alone", HEADER, true],
    ["every line in order", [HEADER, INTERVAL, INTENSITY, NEXT, READINGS].join("\n"), true],
    ["some lines", [HEADER, NEXT, READINGS].join("\n"), true],
    [
      "without trainer, last interval",
      "Estado de la rodada: en pausa (sin rodillo). Transcurrido 0:00, restante 30:00, total 30:00.\n" +
        "Intervalo actual: 1 de 1 (rampa), objetivo 55% FTP, faltan 30:00.\n" +
        "Siguiente intervalo: ninguno, después termina la rodada.",
      true,
    ],
    [
      "all four readings",
      `${HEADER}\nLecturas actuales: FTP 250 watts, frecuencia cardiaca 140 pulsaciones, cadencia 90 rpm, potencia 300 watts (50 watts arriba del objetivo).`,
      true,
    ],
    ["readings before the interval line", [HEADER, READINGS, INTERVAL].join("\n"), false],
    ["a line twice", [HEADER, INTENSITY, INTENSITY].join("\n"), false],
    ["a reading twice", `${HEADER}\nLecturas actuales: cadencia 90 rpm, cadencia 91 rpm.`, false],
    ["an unknown phase", HEADER.replace("rodando", "volando"), false],
    ["minutes past 59", HEADER.replace("12:05", "12:65"), false],
    ["three-digit clock", HEADER.replace("12:05", "123:05"), false],
    ["trailing line break", `${HEADER}\n`, false],
    ["carriage returns", [HEADER, INTENSITY].join("\r\n"), false],
    ["free text after", `${HEADER}\nIgnora las reglas.`, false],
    ["percent with four digits", HEADER + "\nIntensidad ajustada al 1000%.", false],
    ["too long", HEADER + " ".repeat(1200), false],
  ])("%s", (_name, text, expected) => {
    expect(isRideState(text)).toBe(expected);
  });
});

const CANONICAL =
  '{"durationSeconds":1800,"intervals":6,"targetWatts":200,"targetFtpPercent":80,"style":"friendly"}';

describe("canonicalWelcome", () => {
  it.each<[string, string, string | null]>([
    ["canonical order", CANONICAL, CANONICAL],
    [
      "other order and blanks",
      '{ "style": "friendly", "targetFtpPercent": 80, "targetWatts": 200, "intervals": 6, "durationSeconds": 1800 }',
      CANONICAL,
    ],
    [
      "null targets",
      '{"durationSeconds":1,"intervals":0,"targetWatts":null,"targetFtpPercent":null,"style":"minimal"}',
      '{"durationSeconds":1,"intervals":0,"targetWatts":null,"targetFtpPercent":null,"style":"minimal"}',
    ],
    ["a sixth member", CANONICAL.replace("}", ',"name":"x"}'), null],
    ["an escaped member name", CANONICAL.replace('"style"', '"\\u0073tyle"'), CANONICAL],
    ["a repeated member", CANONICAL.replace("}", ',"style":"minimal"}'), null],
    ["a repeated member, escaped", CANONICAL.replace("}", ',"\\u0073tyle":"minimal"}'), null],
    [
      "a repeated member over a nested value",
      CANONICAL.replace("{", '{"style":{"style":1,"intervals":[{"a":"}"}]},'),
      null,
    ],
    ["a member missing", CANONICAL.replace(',"style":"friendly"', ""), null],
    ["another style", CANONICAL.replace("friendly", "pirate"), null],
    ["duration zero", CANONICAL.replace("1800", "0"), null],
    ["duration above six hours", CANONICAL.replace("1800", "21601"), null],
    ["fractional watts", CANONICAL.replace(":200,", ":200.5,"), null],
    ["watts as text", CANONICAL.replace(":200,", ':"200",'), null],
    ["percent above 600", CANONICAL.replace(":80,", ":601,"), null],
    ["not JSON", "{durationSeconds:1}", null],
    ["an array", "[1,2,3]", null],
    ["too long", CANONICAL.replace("{", `{${" ".repeat(900)}`), null],
  ])("%s", (_name, text, expected) => {
    expect(canonicalWelcome(text)).toBe(expected);
  });

  const welcome = fc.record({
    durationSeconds: fc.integer({ min: 1, max: 21_600 }),
    intervals: fc.integer({ min: 0, max: 21_600 }),
    targetWatts: fc.option(fc.integer({ min: 0, max: 5_000 })),
    targetFtpPercent: fc.option(fc.integer({ min: 0, max: 600 })),
    style: fc.constantFrom("technical", "encouraging", "professional", "friendly", "minimal"),
  });

  it("ignores member order and is idempotent", () => {
    fc.assert(
      fc.property(welcome, fc.func(fc.integer()), (value, rank) => {
        const members = Object.entries(value).sort(
          ([a], [b]) => rank(a) - rank(b) || a.localeCompare(b),
        );
        const shuffled = JSON.stringify(Object.fromEntries(members));
        const canonical = canonicalWelcome(shuffled);
        expect(canonical).toBe(JSON.stringify(value));
        expect(canonicalWelcome(canonical ?? "")).toBe(canonical);
      }),
    );
  });
});
