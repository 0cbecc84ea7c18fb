import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { memoryLocalStore } from "@corvanta/test-support";
import { readProgram } from "../../program/document";
import { versionNumber } from "../../program/testing";
import { openLocalStore } from "../../storage/open";
import { DEFAULT_INTERFACE_LOCALE, setInterfaceLocaleProvider } from "../../strings/locale";
import { Favorite } from "./Favorite";

const V = versionNumber(1);

describe("Favorite", () => {
  beforeEach(() => setInterfaceLocaleProvider(() => "en"));
  afterEach(() => {
    cleanup();
    setInterfaceLocaleProvider(() => DEFAULT_INTERFACE_LOCALE);
  });

  it("adds a favourite with an empty collection, files it under a trimmed name and removes it", async () => {
    const env = memoryLocalStore();
    const store = await openLocalStore(env.deps);
    if (!store.ok) throw new Error("store");
    render(
      <>
        <Favorite partition={store.partition} version={V} name="Steady" />
        <Favorite partition={store.partition} version={V} name="Steady" />
      </>,
    );
    await act(async () => {});
    await act(async () =>
      fireEvent.click(screen.getAllByRole("button", { name: "Add favorite" })[0]!),
    );
    expect((await readProgram(store.partition)).favorites).toEqual([
      { version: V, name: "Steady", collection: "" },
    ]);
    expect(screen.getAllByRole("button", { name: "Favorite" })).toHaveLength(2);
    fireEvent.change(screen.getAllByLabelText("Collection")[0]!, { target: { value: "  Base  " } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Save" })));
    expect((await readProgram(store.partition)).favorites[0]!.collection).toBe("Base");
    expect((screen.getAllByLabelText("Collection")[1] as HTMLInputElement).value).toBe("Base");
    env.store.failNext("move");
    await act(async () => fireEvent.click(screen.getAllByRole("button", { name: "Favorite" })[0]!));
    expect(screen.getByText("Save failed.")).toBeTruthy();
    await act(async () => fireEvent.click(screen.getAllByRole("button", { name: "Favorite" })[0]!));
    expect((await readProgram(store.partition)).favorites).toEqual([]);
  });
});
