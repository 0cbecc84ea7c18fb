// @vitest-environment node
import { afterAll, expect, it } from "vitest";
import { launchWebDriver, testHostNeeds, waitFor } from "../webDriver";
import { describeWith, startFakeBackend, testPki, type FakeBackend } from "@corvanta/test-support";

const needs = testHostNeeds(testPki());

const B = "corvanta.auth.production";
const TOKEN = "0123456789abcdef0123456789abcdef";

const cleanups: (() => Promise<void> | void)[] = [];
afterAll(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

describeWith(
  "restoring a stored session in the desktop host (WebKitWebDriver, test host, Secret Service)",
  needs,
  (testHost) => {
    it("a session stored in the documented layout is restored by the page and refreshed through the host", async () => {
      const backend: FakeBackend = await startFakeBackend({ accessTtlSeconds: 60 });
      cleanups.push(() => backend.close());
      backend.addUser("rider@example.com", "long password");
      const { driver, close } = await launchWebDriver("corvanta-restore-");
      cleanups.push(close);
      const args = [
        "--automation",
        "--backend-port",
        String(backend.port),
        "--backend-ca",
        backend.caFile,
      ];

      await driver.start(testHost, args);
      await waitFor("the page", 20_000, () =>
        driver.execute("return window.corvantaPlatform || null"),
      );
      const body = JSON.stringify({ email: "rider@example.com", password: "long password" });
      const signedIn = await driver.command("rider_call", {
        id: "6f1c0e52-6f0e-4d55-9d2a-6c9f3f1f0a01",
        request: {
          method: "POST",
          path: "/auth/v1/token",
          query: "grant_type=password",
          headers: { "content-type": "application/json" },
          body: Buffer.from(body).toString("base64"),
        },
      });
      const reply = signedIn.ok as { status: number; body: string };
      expect(reply.status).toBe(200);
      const session = Buffer.from(reply.body, "base64").toString();
      expect(
        JSON.parse(
          Buffer.from(
            (JSON.parse(session) as { access_token: string }).access_token.split(".")[0]!,
            "base64url",
          ).toString(),
        ),
      ).toEqual({ typ: "local" });
      expect(
        await driver.command("secret_write", { key: `${B}.session.${TOKEN}`, value: session }),
      ).toEqual({ ok: null });
      expect(
        await driver.command("secret_write", {
          key: `${B}.pointer`,
          value: JSON.stringify({ current: TOKEN, garbage: [] }),
        }),
      ).toEqual({ ok: null });
      await driver.end();

      const refreshes = () =>
        backend.calls.filter((call) => call.query === "grant_type=refresh_token");
      expect(refreshes()).toEqual([]);
      await driver.start(testHost, args);
      await waitFor("a refresh through the host", 30_000, async () =>
        refreshes().some((call) => call.status === 200),
      );
      const refresh = refreshes()[0]!;
      expect(refresh.body).toBe(JSON.stringify({ refresh_token: backend.issued.refresh[0] }));
      const stored = await driver.command("secret_read", { key: `${B}.session.${TOKEN}` });
      const text = String(stored.ok);
      for (const token of [...backend.issued.access, ...backend.issued.refresh])
        expect(text).not.toContain(token);
      await driver.end();
    });
  },
);
