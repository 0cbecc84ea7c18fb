// Real components a test runs against, and the rule for when one is missing: under CI
// (CORVANTA_CI=1, set by tools/test-all) that is a failure; elsewhere the tests skip, saying why.
import { existsSync, readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "vitest";
import { harnessPath } from "./hostRig";

const STORE_CLI_PATH = "apps/desktop/tests/store_cli/corvanta-store-cli";

/** True in the CI run, where every real component a test needs must be present. */
export function underCi(): boolean {
  return process.env.CORVANTA_CI === "1";
}

/** A real component found on this machine, or why it is missing. */
export type Component = { readonly path: string } | { readonly missing: string };

function isFile(path: string): boolean {
  return existsSync(path) && statSync(path).isFile();
}

/** The built corvanta-store-cli: CORVANTA_STORE_CLI when set, else the first build directory of the run's root holding it. */
export function storeCli(): Component {
  const named = process.env.CORVANTA_STORE_CLI;
  if (named !== undefined && named !== "") {
    return isFile(named)
      ? { path: named }
      : { missing: `CORVANTA_STORE_CLI names no file (${named})` };
  }
  const root = process.cwd();
  const builds = readdirSync(root).filter((name) => name === "build" || name.startsWith("build-"));
  const found = builds
    .sort()
    .map((build) => join(root, build, STORE_CLI_PATH))
    .find(isFile);
  return found !== undefined
    ? { path: found }
    : {
        missing:
          "corvanta-store-cli is not built (set CORVANTA_STORE_CLI or run cmake --build build)",
      };
}

/** The built harness named by CORVANTA_HARNESS. */
export function harness(): Component {
  const named = harnessPath();
  if (named === null)
    return { missing: "CORVANTA_HARNESS is not set to the built corvanta-harness" };
  return isFile(named) ? { path: named } : { missing: `CORVANTA_HARNESS names no file (${named})` };
}

/**
 * Declares the suite `name` over a real component: present, `body` declares its tests with the
 * component's path; missing, one case saying why fails under CI and is skipped elsewhere.
 */
export function describeWith(
  name: string,
  component: Component,
  body: (path: string) => void,
): void {
  describe(name, () => {
    if ("path" in component) body(component.path);
    else if (underCi()) {
      it(`${component.missing} (required under CI)`, () => {
        throw new Error(`${component.missing}; the CI run needs it`);
      });
    } else it.skip(component.missing, () => {});
  });
}

/** The test PKI directory named by CORVANTA_TEST_PKI (ca.pem, leaf.pem, leaf.key). */
export function testPki(): Component {
  const named = process.env.CORVANTA_TEST_PKI;
  if (named === undefined || named === "")
    return { missing: "CORVANTA_TEST_PKI is not set to the built test PKI" };
  return existsSync(join(named, "ca.pem"))
    ? { path: named }
    : { missing: `CORVANTA_TEST_PKI holds no ca.pem (${named})` };
}

/** A program found on PATH. */
export function onPath(name: string): Component {
  const found = (process.env.PATH ?? "")
    .split(":")
    .map((dir) => join(dir, name))
    .find(isFile);
  return found !== undefined ? { path: found } : { missing: `${name} is not on PATH` };
}

/** A built file beside another component (e.g. the test host beside the harness). */
export function besides(component: Component, name: string): Component {
  if (!("path" in component)) return component;
  const path = join(component.path, "..", name);
  return isFile(path) ? { path } : { missing: `${name} is not built beside ${component.path}` };
}

/** All of the components, or the first one missing; present, the path is the first one's. */
export function allOf(first: Component, ...rest: Component[]): Component {
  return [first, ...rest].find((component) => "missing" in component) ?? first;
}
