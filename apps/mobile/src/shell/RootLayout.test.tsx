import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { memoryLocalStore } from "@corvanta/test-support";
import { createTestPorts } from "./testing";

const fonts = vi.hoisted(() => ({ settle: null as ((loaded: boolean | Error) => void) | null }));

vi.mock("../ui/fonts", () => ({
  loadFonts: () =>
    new Promise<boolean>((resolve, reject) => {
      fonts.settle = (loaded) => (loaded instanceof Error ? reject(loaded) : resolve(loaded));
    }),
}));

const { AppRoot } = await import("./mount");
const { RootLayout } = await import("./RootLayout");
const rider = await import("../rider/store");

afterEach(cleanup);

describe("RootLayout", () => {
  it.each([
    ["the fonts load", true],
    ["a font fails", false],
    ["font loading throws", new Error("no FontFace")],
  ])("starts the stores once in order and draws nothing until %s", async (_name, outcome) => {
    const order: string[] = [];
    const local = memoryLocalStore();
    const test = createTestPorts({
      session: { status: "signedOut" },
      starters: {
        riderStore: () => {
          order.push("rider");
          void rider.initRiderStore(local.deps);
        },
        session: () => order.push("session"),
        rideSync: () => order.push("sync"),
      },
    });
    const modules = { "/app/_layout.tsx": { default: RootLayout } };
    const { container } = render(<AppRoot ports={test.ports} modules={modules} />);
    expect(container.textContent).toBe("");
    await act(async () => fonts.settle?.(outcome));
    expect(await screen.findByRole("heading", { name: "Inicia sesión" })).toBeTruthy();
    expect(order).toEqual(["rider", "session", "sync"]);
  });
});
