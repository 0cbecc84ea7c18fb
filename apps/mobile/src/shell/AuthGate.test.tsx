import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { memoryLocalStore } from "@corvanta/test-support";
import { initRiderStore } from "../rider/store";
import { AuthGate } from "./AuthGate";
import { AppPortsProvider } from "./ports";
import { createTestPorts } from "./testing";
import type { RideSyncGateState } from "./ports";

beforeAll(async () => {
  await initRiderStore(memoryLocalStore().deps);
});
afterEach(cleanup);

const sync = (patch: Partial<RideSyncGateState>): RideSyncGateState => ({
  consent: "none",
  declined: false,
  pending: null,
  choice: "idle",
  holdGate: false,
  ...patch,
});

function show(test: ReturnType<typeof createTestPorts>) {
  render(
    <AppPortsProvider ports={test.ports}>
      <AuthGate>
        <p>the tabs</p>
        <input aria-label="beneath" />
      </AuthGate>
    </AppPortsProvider>,
  );
}

describe("AuthGate", () => {
  it("asks for cloud consent after a first sign-in, and keeps the tabs once the rider chose", async () => {
    const test = createTestPorts({ session: { status: "signedOut" } });
    test.sync(sync({}));
    show(test);
    expect(screen.getByRole("heading", { name: "Inicia sesión" })).toBeTruthy();

    act(() =>
      test.session({
        status: "signedIn",
        account: {
          id: "a",
          email: "r@example.com",
          hasPassword: true,
          hasGoogle: false,
          hasApple: false,
        },
      }),
    );
    expect(screen.getByRole("heading", { name: "Guardar tus rodadas en la nube" })).toBeTruthy();
    expect(screen.getByText("Cuenta: r@example.com")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Ahora no" }));
    expect(test.calls.map((call) => call.name)).toContain("decline");
    act(() => test.sync(sync({ declined: true })));
    expect(screen.getByText("the tabs")).toBeTruthy();
    // A later "none" never replaces the tabs until the next sign-in view.
    act(() => test.sync(sync({ declined: false })));
    expect(screen.getByText("the tabs")).toBeTruthy();

    act(() => test.session({ status: "signedOut", account: null }));
    act(() => test.session({ status: "signedIn" }));
    expect(screen.getByRole("heading", { name: "Guardar tus rodadas en la nube" })).toBeTruthy();
  });

  it("waits while the sync holds the gate, and shows the choice's failure and sign-out", async () => {
    const test = createTestPorts({ session: { status: "signedIn" } });
    test.sync(sync({ holdGate: true }));
    show(test);
    expect(screen.getByText("Revisando tu sesión…")).toBeTruthy();
    act(() => test.sync(sync({ choice: "saving" })));
    expect(screen.getByRole("button", { name: "Guardando…" }).getAttribute("aria-disabled")).toBe(
      "true",
    );
    act(() => test.sync(sync({ choice: "session" })));
    fireEvent.click(screen.getByRole("button", { name: "Cerrar sesión" }));
    expect(test.calls.map((call) => call.name)).toContain("signOut");
    act(() => test.session({ notice: "signOutIncomplete" }));
    expect(screen.getAllByRole("alert").map((alert) => alert.textContent)).toHaveLength(2);
    act(() => test.sync(sync({ consent: "unknown" })));
    expect(screen.getByText("the tabs")).toBeTruthy();
  });

  it("covers the tabs with a modal shield while the account is being deleted", () => {
    const test = createTestPorts({ session: { status: "signedIn" } });
    test.sync(sync({ consent: "affirmed" }));
    show(test);
    act(() => test.session({ accountDeletion: { kind: "deleting" } }));
    const dialog = screen.getByRole("dialog");
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(dialog.textContent).toContain("Eliminando tu cuenta");
    expect(screen.getByLabelText("beneath").closest("[inert]")).not.toBeNull();
    act(() => test.session({ accountDeletion: { kind: "idle" } }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByLabelText("beneath").closest("[inert]")).toBeNull();
  });

  it("opens the privacy page of the locale, and leaves the address to copy when that fails", async () => {
    const test = createTestPorts({ session: { status: "signedOut" } });
    show(test);
    test.failLinks(true);
    fireEvent.click(screen.getByRole("link", { name: "Aviso de privacidad" }));
    expect(await screen.findByRole("alert")).toBeTruthy();
    const url = test.calls.find((call) => call.name === "openURL")?.args[0];
    expect(url).toMatch(/^https:\/\/[^/]+\/privacidad$/);
    expect(screen.getByText(url as string)).toBeTruthy();
    test.failLinks(false);
    fireEvent.click(screen.getByRole("link", { name: "Aviso de privacidad" }));
    expect(screen.queryByText(url as string)).toBeNull();
  });
});
