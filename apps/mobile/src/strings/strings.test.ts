import { describe, expect, it } from "vitest";
import {
  ACCOUNT_DELETION_HOST,
  STRINGS,
  accountDeletionPageUrl,
  fillPlaceholders,
  getStrings,
  placeholderNames,
} from "./index";

type Leaf = { path: string; kind: string; placeholders: string[] };

function leaves(node: unknown, prefix = ""): Leaf[] {
  return Object.entries(node as Record<string, unknown>).flatMap(([key, value]) => {
    const path = prefix ? `${prefix}.${key}` : key;
    if (typeof value === "string")
      return [{ path, kind: "text", placeholders: placeholderNames(value).sort() }];
    if (typeof value === "function")
      return [{ path, kind: `function/${value.length}`, placeholders: [] }];
    if (Array.isArray(value)) return [{ path, kind: `list/${value.length}`, placeholders: [] }];
    return leaves(value, path);
  });
}

const NBSP = "\u00A0";
const es = getStrings("es-MX");
const en = getStrings("en");

describe("string tables", () => {
  it("have the same paths, kinds and placeholder names in both locales", () => {
    const spanish = leaves(STRINGS["es-MX"]);
    const english = leaves(STRINGS.en);
    expect(english).toEqual(spanish);
    expect(spanish).toHaveLength(576);
    expect(Object.keys(STRINGS.en)).toHaveLength(35);
    const kinds = spanish.map((leaf) => leaf.kind.split("/")[0]);
    expect(kinds.filter((kind) => kind === "text")).toHaveLength(536);
    expect(kinds.filter((kind) => kind === "function")).toHaveLength(38);
    expect(spanish.filter((leaf) => leaf.kind.startsWith("list"))).toEqual([
      { path: "zones", kind: "list/7", placeholders: [] },
      { path: "settings.safety", kind: "list/5", placeholders: [] },
    ]);
  });

  it("write every placeholder at most once and only from the known names", () => {
    const known = new Set([
      "count",
      "watts",
      "label",
      "min",
      "max",
      "percent",
      "required",
      "available",
      "unit",
      "name",
      "document",
    ]);
    for (const leaf of [...leaves(es), ...leaves(en)]) {
      expect(new Set(leaf.placeholders).size, leaf.path).toBe(leaf.placeholders.length);
      for (const name of leaf.placeholders)
        expect(known.has(name), `${leaf.path} {${name}}`).toBe(true);
    }
  });

  it("use the typographic ellipsis, never three dots", () => {
    for (const table of [es, en]) {
      for (const leaf of leaves(table).filter((l) => l.kind === "text")) {
        const text = leaf.path
          .split(".")
          .reduce<unknown>((node, key) => (node as Record<string, unknown>)[key], table);
        expect(text as string, leaf.path).not.toContain("...");
      }
    }
  });
});

describe("text functions", () => {
  const cases: [string, string, string][] = [
    ["home.rides 0", es.home.rides(0), "0 rodadas"],
    ["home.rides 1", es.home.rides(1), "1 rodada"],
    ["home.rides 2", es.home.rides(2), "2 rodadas"],
    ["home.rides en 1", en.home.rides(1), "1 ride"],
    ["home.rides en 0", en.home.rides(0), "0 rides"],
    ["home.streak 1", es.home.streak(1), `Racha de 1${NBSP}semana`],
    ["home.streak 3", es.home.streak(3), `Racha de 3${NBSP}semanas`],
    ["home.streak en 3", en.home.streak(3), "3-week streak"],
    ["library.showMatches 1", es.library.showMatches(1), "Ver 1 entrenamiento"],
    ["library.showMatches en 12", en.library.showMatches(12), "Show 12 workouts"],
    [
      "coach.errors.limit null",
      es.coach.errors.limit(null),
      "Llegaste al límite diario de 30 sesiones con el coach. Podrás hablar de nuevo mañana.",
    ],
    [
      "coach.errors.limit 0",
      es.coach.errors.limit(0),
      "Llegaste al límite diario de 30 sesiones con el coach. Podrás hablar de nuevo en menos de una hora.",
    ],
    [
      "coach.errors.limit 5",
      es.coach.errors.limit(5),
      "Llegaste al límite diario de 30 sesiones con el coach. Podrás hablar de nuevo en 5 h.",
    ],
    [
      "coach.errors.limit en null",
      en.coach.errors.limit(null),
      "You reached the daily limit of 30 coach sessions. You can talk again tomorrow.",
    ],
    [
      "coach.errors.limit en 5",
      en.coach.errors.limit(5),
      "You reached the daily limit of 30 coach sessions. You can talk again in 5 h.",
    ],
    [
      "generated.errorLimit null",
      en.generated.errorLimit(null),
      "You reached the limit of 10 designs. You can design another later.",
    ],
    [
      "generated.errorLimit 0",
      es.generated.errorLimit(0),
      "Llegaste al límite de 10 diseños. Podrás diseñar otro en menos de una hora.",
    ],
    ["units.percentFtp", es.units.percentFtp(85), `85${NBSP}%${NBSP}FTP`],
    ["units.percentFtp en", en.units.percentFtp(85), `85%${NBSP}FTP`],
    ["units.percentFtp unchanged", en.units.percentFtp("87.5"), `87.5%${NBSP}FTP`],
    ["units.percentWithWatts", es.units.percentWithWatts(90, 225), `90${NBSP}% · 225${NBSP}W`],
    ["units.percentWithWatts en", en.units.percentWithWatts(90, 225), `90% · 225${NBSP}W`],
    ["units.watts", en.units.watts(250), `250${NBSP}W`],
    ["cockpit.intensity", es.cockpit.intensity(105), "Intensidad 105 %"],
    ["cockpit.intensity en", en.cockpit.intensity(105), "Intensity 105%"],
    ["cockpit.resumeCountdown", es.cockpit.resumeCountdown(3), "Reanudando en 3 s…"],
    [
      "cockpit.seekBackNote en",
      en.cockpit.seekBackNote("12:30"),
      "What you recorded after 12:30 is erased",
    ],
    ["cockpit.controls.confirm-seek", es.cockpit.controls["confirm-seek"]("4:00"), "Ir a 4:00"],
    ["results.completion", es.results.completion(96), `96${NBSP}% completado`],
    ["results.completion en", en.results.completion(96), "96% complete"],
    [
      "history.row",
      en.history.row("Mon", "Tempo", "45 min", "44:10"),
      "Mon, Tempo, 45 min, active time 44:10",
    ],
    ["auth.resendIn en", en.auth.resendIn(30), "Resend in 30s"],
    ["auth.resendIn", es.auth.resendIn(30), "Reenviar en 30 s"],
    ["cloud.localOnly null", es.cloud.localOnly(null), "Solo en este dispositivo"],
    [
      "cloud.localOnly reason",
      en.cloud.localOnly("too short for the cloud"),
      "Only on this device · too short for the cloud",
    ],
  ];
  it.each(cases)("%s", (_name, actual, expected) => {
    expect(actual).toBe(expected);
  });
});

describe("desktop texts", () => {
  it("end the Apple relay hint with the browser sentence and save FIT files instead of sharing", () => {
    expect(es.auth.appleRelay).toBe(
      "Si ya tienes cuenta, usa el mismo correo. Ocultarlo con Apple puede crear otra cuenta. Se abrirá el navegador. Pulsa Esc para cancelar.",
    );
    expect(en.auth.appleRelay.endsWith(". Your browser will open. Press Esc to cancel.")).toBe(
      true,
    );
    expect(es.results.share).toBe("Guardar FIT");
  });

  it("name the deletion page on the one configured host", () => {
    expect(es.auth.deleteAccount.page).toBe(`${ACCOUNT_DELETION_HOST}/corvanta/eliminar-cuenta`);
    expect(en.auth.deleteAccount.page).toBe(`${ACCOUNT_DELETION_HOST}/corvanta/delete-account`);
    expect(en.auth.deleteAccount.noMethod).toBe(
      `This device can't confirm it's you. Request deletion at ${ACCOUNT_DELETION_HOST}/corvanta/delete-account.`,
    );
    expect(es.auth.deleteAccount.errors.blocked).toBe(
      `No podemos eliminar tu cuenta desde la app. Pide la eliminación en ${ACCOUNT_DELETION_HOST}/corvanta/eliminar-cuenta.`,
    );
    expect(accountDeletionPageUrl("en")).toBe(`https://${en.auth.deleteAccount.page}`);
  });

  it("keep the lists in their given order", () => {
    expect(es.zones).toEqual([
      "Recuperación",
      "Resistencia",
      "Tempo",
      "Umbral",
      "VO2max",
      "Anaeróbico",
      "Neuromuscular",
    ]);
    expect(en.zones[3]).toBe("Threshold");
    expect(en.settings.safety[0]).toMatch(/^Corvanta is not a medical device\./);
    expect(es.settings.safety[4]).toMatch(/servicios de emergencia locales\.$/);
  });
});

describe("fillPlaceholders", () => {
  it.each([
    ["plain values", "Conectar {label}", { label: "KICKR" }, "Conectar KICKR"],
    ["several names", "{label} · {min}–{max} W", { label: "T", min: 0, max: 2000 }, "T · 0–2000 W"],
    [
      "replacement patterns stay literal",
      "Connect {label}",
      { label: "$& $1 $$ $`" },
      "Connect $& $1 $$ $`",
    ],
    [
      "a value that looks like a placeholder",
      "{label} {name}",
      { label: "{name}", name: "x" },
      "{name} x",
    ],
    ["first occurrence only", "{count} {count}", { count: 2 }, "2 {count}"],
    ["unknown names leave the text", "Listo", { count: 1 }, "Listo"],
  ])("%s", (_name, text, values, expected) => {
    expect(fillPlaceholders(text, values)).toBe(expected);
  });
});
