// @vitest-environment node
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { expect, it } from "vitest";
import { describeWith, type Component } from "@corvanta/test-support";
import { WEB_DIST } from "@corvanta/test-support/browser";

function builtApplication(): Component {
  return existsSync(join(WEB_DIST, "index.html"))
    ? { path: WEB_DIST }
    : { missing: `no built web application at ${WEB_DIST} (run tools/build)` };
}

describeWith("the built application's chunks", builtApplication(), (dist) => {
  it("keeps the preflight controller out of the application's chunk, fetched only by a dynamic import", () => {
    const files = readdirSync(join(dist, "assets"))
      .filter((name) => name.endsWith(".js"))
      .map((name) => ({ name, text: readFileSync(join(dist, "assets", name), "utf8") }));
    // Texts of the native controller's module and of the controller it builds.
    const holding = (marker: string) =>
      files.filter((file) => file.text.includes(marker)).map((file) => file.name);
    const chunks = holding("Preflight ports are not connected.");
    expect(chunks).toHaveLength(1);
    expect(holding("Discard failed.")).toEqual(chunks);

    const chunk = chunks[0]!;
    const application = holding("useAppPorts outside mountApp");
    expect(application).toHaveLength(1);
    expect(application).not.toEqual(chunks);
    const html = readFileSync(join(dist, "index.html"), "utf8");
    expect(html).not.toContain(chunk);
    const quoted = chunk.replace(/[.]/g, "\\.");
    const staticImport = new RegExp(`(?:from|import)\\s*["']\\./${quoted}["']`);
    const dynamicImport = new RegExp(`import\\(\\s*["']\\./${quoted}["']\\s*\\)`);
    const others = files.filter((file) => file.name !== chunk);
    expect(others.filter((file) => staticImport.test(file.text)).map((file) => file.name)).toEqual(
      [],
    );
    const loader = files.find((file) => file.name === application[0])!;
    expect(dynamicImport.test(loader.text)).toBe(true);
  });
});
