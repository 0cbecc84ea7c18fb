import { act } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

const fonts = vi.hoisted(() => ({ settle: null as ((loaded: boolean | Error) => void) | null }));

vi.mock("./ui/fonts", () => ({
  loadFonts: () =>
    new Promise<boolean>((resolve, reject) => {
      fonts.settle = (loaded) => (loaded instanceof Error ? reject(loaded) : resolve(loaded));
    }),
}));

const { mountApp } = await import("./start");
const { BRAND_MARK } = await import("./ui/illustrations");

afterEach(() => {
  document.body.innerHTML = "";
});

describe("start screen", () => {
  it.each([
    ["the fonts load", true],
    ["a font fails", false],
    ["font loading throws", new Error("no FontFace")],
  ])("draws nothing until the fonts settle, then the brand when %s", async (_name, outcome) => {
    const root = document.createElement("div");
    document.body.append(root);
    await act(async () => mountApp(root));
    expect(root.textContent).toBe("");

    await act(async () => fonts.settle?.(outcome));
    expect(root.querySelector('[role="heading"]')?.textContent).toBe("Corvanta");
    expect(root.querySelector("img")?.getAttribute("src")).toBe(BRAND_MARK);
  });
});
