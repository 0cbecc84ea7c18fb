// @vitest-environment node
import { mkdtemp, mkdir, readFile, rm } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import { chromium, type Browser } from "playwright-core";
import { build } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

const here = fileURLToPath(new URL(".", import.meta.url));
const repositoryRoot = resolve(here, "../../../../..");
const screenshotDir = join(repositoryRoot, "build", "screenshots");

const TYPES: Record<string, string> = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
  ".woff2": "font/woff2",
};

let outDir = "";
let server: Server;
let origin = "";
let browser: Browser;

beforeAll(async () => {
  outDir = await mkdtemp(join(tmpdir(), "corvanta-gallery-"));
  await build({
    root: here,
    base: "./",
    logLevel: "error",
    configFile: false,
    plugins: [react()],
    build: { outDir, emptyOutDir: true },
  });
  server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url ?? "/", "http://x").pathname));
    const file = join(outDir, path === "/" ? "index.html" : path);
    if (!file.startsWith(outDir)) {
      response.writeHead(403).end();
      return;
    }
    readFile(file).then(
      (body) =>
        response
          .writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" })
          .end(body),
      () => response.writeHead(404).end(),
    );
  });
  await new Promise<void>((ready) => server.listen(0, "127.0.0.1", ready));
  origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: [
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
      "--disable-quic",
    ],
  });
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await new Promise((closed) => server?.close(closed));
  if (outDir) await rm(outDir, { recursive: true, force: true });
});

describe("control gallery in Chromium", () => {
  it.each(["es-MX", "en"])(
    "renders both scopes with the bundled fonts (%s)",
    async (locale) => {
      const page = await browser.newPage({ viewport: { width: 1440, height: 2300 } });
      const errors: string[] = [];
      page.on("pageerror", (error) => errors.push(error.message));
      page.on("console", (message) => {
        if (message.type() === "error") errors.push(message.text());
      });
      await page.goto(`${origin}/index.html?locale=${locale}`);
      await page.waitForFunction(() => document.documentElement.dataset.fonts !== undefined, null, {
        timeout: 15_000,
      });
      const facts = await page.evaluate(() => {
        const textColors = (testId: string) =>
          [...document.querySelectorAll(`[data-testid="${testId}"] div[dir='auto']`)].map(
            (node) => getComputedStyle(node).color,
          );
        return {
          fonts: document.documentElement.dataset.fonts,
          lexend: document.fonts.check('16px "Lexend_400Regular"'),
          icons: document.fonts.check('22px "Material Symbols Outlined"', "home"),
          buttons: document.querySelectorAll("[role=button]").length,
          disabled: document.querySelectorAll("[role=button][aria-disabled=true]").length,
          brisaText: textColors("gallery-brisa"),
          rideText: textColors("gallery-ride"),
          lang: document.documentElement.lang,
        };
      });
      await mkdir(screenshotDir, { recursive: true });
      const shot = join(screenshotDir, `ui-gallery-${locale}.png`);
      await page.screenshot({ path: shot, fullPage: true });
      await page.close();
      console.log(`gallery screenshot: ${shot}`);
      expect(errors).toEqual([]);
      expect(facts.fonts).toBe("loaded");
      expect(facts.lexend && facts.icons).toBe(true);
      expect(facts.lang).toBe(locale);
      expect(facts.buttons).toBeGreaterThan(20);
      expect(facts.disabled).toBe(6);
      expect(facts.brisaText).toContain("rgb(11, 36, 51)");
      expect(facts.rideText).toContain("rgb(255, 255, 255)");
      expect(facts.rideText).not.toContain("rgb(11, 36, 51)");
    },
    60_000,
  );
});
