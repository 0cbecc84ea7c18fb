import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { memoryLocalStore } from "@corvanta/test-support";
import { localRide, rideIdOf } from "../screens/testing";
import { createTestPorts } from "./testing";

vi.mock("../ui/fonts", () => ({ loadFonts: () => Promise.resolve(true) }));

// The application over its own route files, as the product builds them from the route folder.
const { AppRoot } = await import("./mount");
const rider = await import("../rider/store");
const { connectRideFinalizer } = await import("../finalizer/current");

beforeAll(async () => {
  // The window the library grid lays out for.
  Object.defineProperty(document.documentElement, "clientWidth", {
    configurable: true,
    value: 1280,
  });
  Object.defineProperty(document.documentElement, "clientHeight", {
    configurable: true,
    value: 840,
  });
  const local = memoryLocalStore();
  await rider.initRiderStore(local.deps);
  const state = rider.getRiderStoreState();
  if (state.kind !== "ready") throw new Error("rider store");
  await state.partition.rides.append(localRide({ rideId: rideIdOf(1) }));
  connectRideFinalizer({ ...local.deps, rideActive: () => false });
});

const cleanups: (() => void)[] = [];
afterEach(() => {
  for (const undo of cleanups.splice(0)) undo();
  cleanup();
});

function mount(initial: string) {
  const test = createTestPorts({ session: { status: "signedIn" } });
  const onKey = (event: KeyboardEvent) => test.backHandler.handleKey(event, document);
  document.addEventListener("keydown", onKey);
  cleanups.push(() => document.removeEventListener("keydown", onKey));
  test.sync({
    consent: "affirmed",
    declined: false,
    pending: null,
    choice: "idle",
    holdGate: false,
  });
  render(<AppRoot ports={test.ports} initial={initial} />);
  return test;
}

const covered = (element: Element) => element.closest("[inert]") !== null;
const search = () => screen.getByLabelText("Buscar entrenamientos") as HTMLInputElement;
const cardNames = () =>
  screen
    .queryAllByRole("button")
    .filter((button) => button.closest("[inert]") === null)
    .map((button) => button.getAttribute("aria-label") ?? "")
    .filter((label) => label.includes("TSS"));

describe("the route files in the tab layout", () => {
  it("pushes the workout detail over the library, keeps the list mounted beneath, and back returns to it as left", async () => {
    mount("/library");
    await waitFor(() => expect(cardNames().length).toBeGreaterThan(1));
    const first = cardNames()[0]!;
    const name = first.split(",")[0]!;
    fireEvent.change(search(), { target: { value: name } });
    await waitFor(() => expect(cardNames().every((label) => label.startsWith(name))).toBe(true));
    const shown = cardNames();

    // Re-pressing the focused library tab on its first screen keeps that screen as it is.
    fireEvent.click(screen.getByRole("tab", { name: "Biblioteca" }));
    expect(search().value).toBe(name);

    fireEvent.click(screen.getByRole("button", { name: shown[0] }));
    const back = await screen.findByRole("button", { name: "Atrás" });
    // The detail hides the bar; the list stays mounted, hidden and inert, its search kept.
    expect(screen.queryAllByRole("tab")).toHaveLength(0);
    expect(covered(search())).toBe(true);
    expect(search().value).toBe(name);

    fireEvent.click(back);
    await waitFor(() => expect(covered(search())).toBe(false));
    expect(screen.queryByRole("button", { name: "Atrás" })).toBeNull();
    expect(search().value).toBe(name);
    expect(cardNames()).toEqual(shown);
    expect(screen.getByRole("tab", { name: "Biblioteca" }).getAttribute("aria-selected")).toBe(
      "true",
    );
  });

  it("pops the detail with Escape, then follows the tab history from the stack's first screen", async () => {
    mount("/library");
    await waitFor(() => expect(cardNames().length).toBeGreaterThan(0));
    fireEvent.click(screen.getByRole("tab", { name: "Perfil" }));
    const profile = await screen.findByLabelText(/nombre/i);
    fireEvent.click(screen.getByRole("tab", { name: "Biblioteca" }));
    await waitFor(() => expect(covered(search())).toBe(false));
    expect(covered(profile)).toBe(true);

    fireEvent.click(screen.getByRole("button", { name: cardNames()[0] }));
    await screen.findByRole("button", { name: "Atrás" });
    fireEvent.keyDown(document, { key: "Escape" });
    await waitFor(() => expect(covered(search())).toBe(false));
    expect(screen.queryByRole("button", { name: "Atrás" })).toBeNull();
    fireEvent.keyDown(document, { key: "Escape" });
    await waitFor(() => expect(covered(profile)).toBe(false));
    expect(covered(search())).toBe(true);
    expect(screen.getByRole("tab", { name: "Perfil" }).getAttribute("aria-selected")).toBe("true");
  });

  it("pushes a ride's results over the history list, which stays mounted beneath and comes back on back", async () => {
    mount("/history");
    const row = await screen.findByRole("button", { name: /tiempo activo 1:00:00/ });
    // Re-pressing the focused history tab on its first screen keeps the list mounted.
    fireEvent.click(screen.getByRole("tab", { name: "Historial" }));
    expect(row.isConnected).toBe(true);

    fireEvent.click(row);
    expect(await screen.findByRole("heading", { name: "Resultados" })).toBeTruthy();
    expect(screen.queryAllByRole("tab")).toHaveLength(0);
    expect(row.isConnected).toBe(true);
    expect(covered(row)).toBe(true);

    fireEvent.click(screen.getByRole("button", { name: "Atrás" }));
    // The list reloads when it regains focus.
    const again = await screen.findByRole("button", { name: /tiempo activo 1:00:00/ });
    expect(covered(again)).toBe(false);
    expect(screen.queryByRole("heading", { name: "Resultados" })).toBeNull();
    expect(screen.getByRole("tab", { name: "Historial" }).getAttribute("aria-selected")).toBe(
      "true",
    );
  });

  it("shows the unmatched-route screen for an address without a route file", async () => {
    mount("/workouts/none");
    expect(await screen.findByText("Página no encontrada")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Inicio" })).toBeTruthy();
  });
});
