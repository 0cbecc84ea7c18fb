import { describe, expect, it } from "vitest";
import { en } from "./en";
import { esMX } from "./es-MX";
import type { StringTable } from "./table";

// The compiler is the test here: each annotated table below must be refused.
describe("StringTable type", () => {
  it("refuses a table with a missing or an extra key", () => {
    const tabsWithoutHarness = {
      home: "Inicio",
      library: "Biblioteca",
      ride: "Rodada",
      settings: "Perfil",
    };
    // @ts-expect-error a group without one of its keys
    const missingLeaf: StringTable = { ...en, tabs: tabsWithoutHarness };
    // @ts-expect-error a group with a key of its own
    const extraLeaf: StringTable = { ...en, tabs: { ...en.tabs, extra: "Extra" } };
    // @ts-expect-error a top-level key that no table has
    const extraTop: StringTable = { ...esMX, extra: "Extra" };
    const withoutBack: Omit<StringTable, "back"> = esMX;
    // @ts-expect-error a table without a top-level leaf
    const missingTop: StringTable = withoutBack;
    // @ts-expect-error a text function where a text belongs
    const wrongKind: StringTable = { ...en, back: () => "Back" };
    expect([missingLeaf, extraLeaf, extraTop, missingTop, wrongKind]).toHaveLength(5);
  });
});
