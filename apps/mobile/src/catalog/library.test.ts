// @vitest-environment node
import { contentFromRows } from "@corvanta/domain";
import { describe, expect, it } from "vitest";

import type { ComposableWorkout } from "./compose";
import { composeCatalogSource, composeCatalogState, generatedWorkoutDetail } from "./compose";
import { decodeCatalogIndex } from "./decode";
import { durationBand, filterPreviews, normalizeForSearch, sortPreviews } from "./library";
import { indexModule, smallIndex } from "./testing";
import type { CatalogPreview, CatalogState, LibraryPreview } from "./types";

function preview(
  versionId: string,
  name: string,
  durationSeconds: number,
  extra: Partial<{
    isStarter: boolean;
    isGenerated: true;
    plannedTss: number;
    zoneFocus: number;
    description: string;
  }> = {},
): LibraryPreview {
  const base = {
    versionId,
    preview: {
      name,
      description: extra.description ?? "",
      contentLocale: "es" as const,
      durationSeconds,
      plannedTss: extra.plannedTss ?? 50,
      plannedIntensityFactor: 0.7,
    },
    zoneFocus: extra.zoneFocus ?? 3,
  };
  return extra.isGenerated
    ? { ...base, isStarter: false, isGenerated: true }
    : ({
        ...base,
        isStarter: extra.isStarter ?? false,
        bars: [50],
        contentHash: "",
        intervalsHash: "",
      } as CatalogPreview);
}

const id = (n: number) => `01900000-0000-7000-8000-${String(n).padStart(12, "0")}`;

describe("library rules", () => {
  it.each([
    ["Ñandú  Rápido\t", "nandu rapido"],
    ["  SUBIDA\n\nÉpica ", "subida epica"],
    ["Crème brûlée", "creme brulee"],
  ])("normalizes %j to %j", (text, normalized) => {
    expect(normalizeForSearch(text)).toBe(normalized);
  });

  it.each([
    [0, "<=30"],
    [1829, "<=30"],
    [1830, "31-60"],
    [3600, "31-60"],
    [3629, "31-60"],
    [3630, "61-90"],
    [5400, "61-90"],
    [5430, ">90"],
    [21600, ">90"],
  ])("puts %i s in band %s", (seconds, band) => {
    expect(durationBand(seconds)).toBe(band);
  });

  const list = [
    preview(id(1), "Subida Épica", 1800, {
      isStarter: true,
      zoneFocus: 4,
      description: "Bloques en umbral",
    }),
    preview(id(2), "Ritmo suave", 3600, { zoneFocus: 2 }),
    preview(id(3), "Mío", 1200, { isGenerated: true, zoneFocus: 4 }),
    preview(id(4), "Serie larga", 6000, { zoneFocus: 4, description: "Fondo con CADENCIA alta" }),
  ];

  it.each<[string, Parameters<typeof filterPreviews>[1], number[]]>([
    ["nothing", {}, [1, 2, 3, 4]],
    ["a query without accents or capitals", { query: "subida epica" }, [1]],
    ["a query in the description", { query: "  cadencia " }, [4]],
    ["a query over name and description", { query: "épica bloques" }, [1]],
    ["zone focus", { zoneFocus: 4 }, [1, 3, 4]],
    ["band", { band: "<=30" }, [1, 3]],
    ["starters", { starterOnly: true }, [1]],
    ["mine", { mineOnly: true }, [3]],
    ["every condition together", { zoneFocus: 4, band: ">90", query: "serie" }, [4]],
  ])("filters on %s", (_, filter, expected) => {
    expect(filterPreviews(list, filter).map((p) => p.versionId)).toEqual(expected.map(id));
  });

  const sortable = [
    preview(id(10), "beta", 3600, { plannedTss: 40 }),
    preview(id(11), "Álamo", 3600, { plannedTss: 60 }),
    preview(id(12), "alamo", 1800, { plannedTss: 40 }),
    preview(id(13), "Gen viejo", 2400, { isGenerated: true }),
    preview(id(14), "Gen nuevo", 600, { isGenerated: true }),
    preview(id(15), "Zeta inicio", 3600, { isStarter: true }),
    preview(id(16), "Arranque", 1200, { isStarter: true, plannedTss: 10 }),
  ];

  it.each<[string, number[]]>([
    ["name", [11, 12, 16, 10, 14, 13, 15]],
    ["duration", [14, 16, 12, 13, 11, 10, 15]],
    ["tss", [16, 12, 10, 14, 13, 15, 11]],
    ["recommended", [14, 13, 16, 15, 12, 11, 10]],
    ["anything else", [14, 13, 16, 15, 12, 11, 10]],
  ])("sorts by %s into a new array", (key, expected) => {
    const sorted = sortPreviews(sortable, key);
    expect(sorted).not.toBe(sortable);
    expect(sorted.map((p) => p.versionId)).toEqual(expected.map(id));
  });
});

function generated(n: number, hidden = false): ComposableWorkout {
  const content = contentFromRows(id(100 + n), [[600, 60]]);
  return {
    id: id(100 + n),
    name: `Mío ${n}`,
    description: "",
    durationSeconds: 600,
    plannedTss: 10,
    plannedIntensityFactor: 0.6,
    zoneFocus: 2,
    content,
    createdAt: "2026-01-01T00:00:00Z",
    hiddenAt: hidden ? "2026-01-02T00:00:00Z" : null,
    state: "synced",
  };
}

describe("composition with generated workouts", () => {
  const base = decodeCatalogIndex(indexModule(smallIndex()), () => null) as Extract<
    CatalogState,
    { kind: "ready" }
  >;
  const workouts = [generated(1), generated(2, true)];

  it("lists visible generated workouts first and answers hidden ones only by name", async () => {
    const source = composeCatalogSource(base.source, workouts);
    const ids = source.listPreviews().map((p) => p.versionId);
    expect(ids[0]).toBe(id(101));
    expect(ids).not.toContain(id(102));
    expect(ids.slice(1)).toEqual(base.source.listPreviews().map((p) => p.versionId));
    expect(source.getVersion(id(101))).toBe(generatedWorkoutDetail(workouts[0]!));
    expect(await source.loadVersion(id(101))).toMatchObject({
      isGenerated: true,
      version: { id: id(101) },
    });
    expect(source.getVersion(id(102))).toBeNull();
    expect(await source.loadVersion(id(102))).toBeNull();
    expect(source.getHistoricalVersion(id(102))?.preview.name).toBe("Mío 2");
    const starterId = base.source.listPreviews().find((p) => p.isStarter)!.versionId;
    expect(await source.loadVersion(starterId)).toBe(base.source.getVersion(starterId));
  });

  it("returns states as they are, loading, or one remembered composition", () => {
    expect(composeCatalogState({ kind: "loading" }, { status: "ready", workouts })).toEqual({
      kind: "loading",
    });
    expect(composeCatalogState(base, { status: "loading", workouts: [] })).toEqual({
      kind: "loading",
    });
    expect(composeCatalogState(base, { status: "ready", workouts: [] })).toBe(base);
    const first = composeCatalogState(base, { status: "ready", workouts });
    expect(composeCatalogState(base, { status: "ready", workouts })).toBe(first);
    expect(composeCatalogState(base, { status: "ready", workouts: [...workouts] })).not.toBe(first);
  });
});
