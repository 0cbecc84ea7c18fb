import { afterEach, expect, it } from "vitest";
import { allOf, describeWith, harness, testPki } from "../components";
import { startFakeBackend, type FakeBackend } from "../backend/index";
import { startHostRig, type HostRig } from "../hostRig";
import { browserRig, startBrowserRig, type BrowserRig } from "./index";

// A safety net against hangs: Chromium starts slowly on a loaded machine. Not a timing goal.
const BROWSER_TIMEOUT = 120_000;

// The commands the harness answers for the page: the store, the vault, the backend and links.
const HOST_COMMANDS = [
  "local_store",
  "secret_read",
  "secret_write",
  "secret_delete",
  "rider_call",
  "cancel_call",
  "provider_sign_in",
];

const EMAIL = "new.rider@example.com";
const PASSWORD = "first password";
const NEW_PASSWORD = "second password";

const cleanups: (() => Promise<void>)[] = [];
afterEach(async () => {
  for (const cleanup of cleanups.splice(0).reverse()) await cleanup();
});

describeWith(
  "a rider's account in the built application (Chromium, harness, fake backend)",
  allOf(browserRig(), harness(), testPki()),
  () => {
    it(
      "signs up with a code, sets FTP and language, changes the password, signs out and in, and deletes the account",
      async () => {
        const backend: FakeBackend = await startFakeBackend();
        cleanups.push(() => backend.close());
        const host: HostRig = await startHostRig({
          args: ["--backend-port", String(backend.port), "--backend-ca", backend.caFile],
        });
        cleanups.push(() => host.stop());
        const opened: string[] = [];
        const rig: BrowserRig = await startBrowserRig({
          forward: { invoke: host.invoke, commands: HOST_COMMANDS },
          commands: (command, args) => {
            if (command !== "open_link") return undefined;
            opened.push(String(args.url));
            throw "invalid";
          },
        });
        cleanups.push(() => rig.close());
        const page = rig.page;
        const button = (name: string) => page.getByRole("button", { name, exact: true });
        const field = (name: string) => page.getByLabel(name, { exact: true });

        await rig.open();
        await page.getByRole("heading", { name: "Inicia sesión" }).waitFor();
        await rig.screenshot("sign-in-es-MX");

        await button("Crear cuenta").click();
        await field("Correo").fill(EMAIL);
        await field("Contraseña nueva").fill(PASSWORD);
        await field("Confirma la contraseña nueva").fill(PASSWORD);
        await button("Enviar código").click();
        await field("Código de 6 dígitos").waitFor();
        await rig.screenshot("sign-up-code-es-MX");
        await field("Código de 6 dígitos").fill(backend.codeFor(EMAIL) ?? "");
        await button("Confirmar y entrar").click();
        await page.getByRole("heading", { name: "Guardar tus rodadas en la nube" }).waitFor();
        await rig.screenshot("ride-consent-es-MX");
        await button("Ahora no").click();
        await page.getByRole("tab", { name: "Perfil" }).waitFor();

        await page.keyboard.press("Meta+5");
        await page.getByRole("heading", { name: "Perfil" }).waitFor();
        const ftp = field("Nuevo FTP en vatios");
        await ftp.fill("200");
        await button("Guardar FTP").click();
        await page.getByText(/^200\sW$/).waitFor();
        await ftp.fill("270");
        await button("Guardar FTP").click();
        await button("Confirmar").click();
        await page.getByText(/^270\sW$/).waitFor();

        await button("English").click();
        await page.getByRole("heading", { name: "Profile" }).waitFor();
        // The declined rider's account block offers to turn cloud rides on.
        await page.getByText("Your rides stay only on this device.", { exact: true }).waitFor();
        await button("Save in the cloud").waitFor();
        await page.getByRole("link", { name: "Privacy policy" }).click();
        await page.getByText("https://corvanta.example.com/privacy", { exact: true }).waitFor();
        expect(opened).toEqual(["https://corvanta.example.com/privacy"]);
        await rig.screenshot("profile-en");

        await button("Change password").click();
        await field("Current password").fill(PASSWORD);
        await field("New password").fill(NEW_PASSWORD);
        await field("Confirm new password").fill(NEW_PASSWORD);
        await button("Save password").click();
        await page.getByText("Password updated.").waitFor();
        await button("Done").click();

        await button("Sign out").click();
        await button("Sign out").last().click();
        await page.getByRole("heading", { name: "Sign in" }).waitFor();
        await field("Email").fill(EMAIL);
        await field("Password").fill(NEW_PASSWORD);
        await button("Sign in").click();
        await page.getByRole("tab", { name: "Profile" }).waitFor();

        const before = JSON.stringify(
          await host.invoke("local_store", { request: { op: "list", path: "partitions" } }),
        );
        await page.keyboard.press("Meta+5");
        await button("Delete account").click();
        await field("Current password").fill(NEW_PASSWORD);
        await button("Delete permanently").click();
        await page
          .getByText("Tu cuenta se eliminó.")
          .or(page.getByText("Your account was deleted."))
          .waitFor();
        await rig.screenshot("account-deleted");
        const after = JSON.stringify(
          await host.invoke("local_store", { request: { op: "list", path: "partitions" } }),
        );
        const oldPartitions = before.match(/[0-9a-f-]{36}/g) ?? [];
        expect(oldPartitions.length).toBeGreaterThan(0);
        for (const partition of oldPartitions) expect(after).not.toContain(partition);
        rig.assertClean();
      },
      BROWSER_TIMEOUT,
    );
  },
);
