import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { AppPortsProvider } from "../../shell/ports";
import { createTestPorts } from "../../shell/testing";
import { ResendCode } from "./links";
import { SignInForm } from "./SignInScreen";

afterEach(cleanup);

const field = (name: string) => screen.getByLabelText(name) as HTMLInputElement;
const type = (name: string, text: string) =>
  fireEvent.change(field(name), { target: { value: text } });
const button = (name: string) => screen.getByRole("button", { name });

function show(test: ReturnType<typeof createTestPorts>) {
  render(
    <AppPortsProvider ports={test.ports}>
      <SignInForm />
    </AppPortsProvider>,
  );
  return test;
}

describe("sign-in form", () => {
  it("creates an account with an e-mail code, validating only after a submit", async () => {
    const test = show(
      createTestPorts({ session: { status: "signedOut", canUseApple: true, canUseGoogle: true } }),
    );
    fireEvent.click(button("Crear cuenta"));
    type("Correo", "rider@example.com");
    type("Contraseña nueva", "1234567");
    type("Confirma la contraseña nueva", "1234567");
    expect(screen.queryByRole("alert")).toBeNull();
    fireEvent.click(button("Enviar código"));
    expect(screen.getByRole("alert").textContent).toBe("Usa al menos 8 caracteres.");
    expect(test.calls.some((call) => call.name === "requestEmailCode")).toBe(false);

    type("Contraseña nueva", "12345678");
    type("Confirma la contraseña nueva", "12345678");
    fireEvent.click(button("Enviar código"));
    expect(await screen.findByText(/rider@example.com/)).toBeTruthy();
    expect(test.calls.find((call) => call.name === "requestEmailCode")?.args).toEqual([
      { purpose: "signup", email: "rider@example.com", password: "12345678", resend: false },
    ]);
    type("Código de 6 dígitos", "12a34b5678");
    expect(field("Código de 6 dígitos").value).toBe("123456");
    fireEvent.click(button("Confirmar y entrar"));
    await waitFor(() => expect(screen.getByRole("heading").textContent).toBe("Inicia sesión"));
    expect(test.calls.find((call) => call.name === "confirmEmailCode")?.args).toEqual([
      { purpose: "signup", email: "rider@example.com", code: "123456", password: "12345678" },
    ]);
  });

  it("recovers a password with a code and returns to sign-in keeping the store's notice", async () => {
    const test = show(createTestPorts({ session: { status: "signedOut" } }));
    fireEvent.click(button("¿Olvidaste tu contraseña?"));
    expect(screen.queryByLabelText("Contraseña nueva")).toBeNull();
    type("Correo", "  rider@example.com ");
    fireEvent.click(button("Enviar código"));
    await screen.findByLabelText("Código de 6 dígitos");
    expect(test.calls.find((call) => call.name === "requestEmailCode")?.args[0]).toMatchObject({
      purpose: "recovery",
      email: "rider@example.com",
    });
    type("Código de 6 dígitos", "654321");
    type("Contraseña nueva", "new-password");
    type("Confirma la contraseña nueva", "new-password");
    const before = test.calls.length;
    fireEvent.click(button("Guardar y entrar"));
    await waitFor(() => expect(screen.getByRole("heading").textContent).toBe("Inicia sesión"));
    const after = test.calls.slice(before).map((call) => call.name);
    expect(after).toEqual(["confirmEmailCode"]);
    expect(test.calls.at(-1)?.args[0]).toEqual({
      purpose: "recovery",
      email: "rider@example.com",
      code: "654321",
      password: "new-password",
    });
  });

  it("keeps a bound device in sign-in mode with the stray-account page", async () => {
    const test = show(
      createTestPorts({
        session: { status: "bindingConflict", canUseGoogle: true, canUseApple: false },
      }),
    );
    expect(screen.queryByRole("button", { name: "Crear cuenta" })).toBeNull();
    expect(screen.getByRole("alert").textContent).toMatch(/^Para proteger tus rodadas/);
    fireEvent.click(button("Abrir la página de eliminación"));
    await waitFor(() => expect(test.calls.some((call) => call.name === "openURL")).toBe(true));
  });

  it("shows no sign-out failure on the sign-in screen", () => {
    show(createTestPorts({ session: { status: "signedOut", notice: "signOutIncomplete" } }));
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("ResendCode", () => {
  it("counts down from 60 on the monotonic clock and restarts with each code round", async () => {
    let now = 5_000;
    const clock = () => now;
    const test = createTestPorts();
    const { rerender } = render(
      <AppPortsProvider ports={test.ports}>
        <ResendCode round={1} now={clock} />
      </AppPortsProvider>,
    );
    expect(screen.getByRole("button").textContent).toBe("Reenviar en 60 s");
    expect(screen.getByRole("button").getAttribute("aria-disabled")).toBe("true");
    now += 59_500;
    await act(() => new Promise((resolve) => setTimeout(resolve, 1_100)));
    expect(screen.getByRole("button").textContent).toBe("Reenviar en 1 s");
    now += 600;
    await act(() => new Promise((resolve) => setTimeout(resolve, 1_100)));
    expect(screen.getByRole("button").textContent).toBe("Reenviar código");
    expect(screen.getByRole("button").getAttribute("aria-disabled")).not.toBe("true");
    rerender(
      <AppPortsProvider ports={test.ports}>
        <ResendCode round={2} now={clock} />
      </AppPortsProvider>,
    );
    expect(screen.getByRole("button").textContent).toBe("Reenviar en 60 s");
  });
});
