import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

// The shared store scenario: cases of requests with the answer each must get, run against the
// in-memory store and the host's real store alike.

type Text = string | { readonly repeat: string; readonly count: number };

export interface ContractStep {
  readonly request: Record<string, Text | number>;
  readonly ok?: unknown;
  readonly err?: string;
  readonly okType?: "number";
  readonly rejected?: true;
}

export interface ContractCase {
  readonly name: string;
  readonly steps: readonly ContractStep[];
}

// What a store answered, in a form both stores share: a reply, an error kind, or "decode" for a
// request refused before the store was touched.
export type ContractAnswer = { readonly ok: unknown } | { readonly err: string };

export function loadStoreContract(): readonly ContractCase[] {
  const file = fileURLToPath(new URL("../scenarios/store-contract.json", import.meta.url));
  return (JSON.parse(readFileSync(file, "utf8")) as { cases: ContractCase[] }).cases;
}

export function expandRequest(request: ContractStep["request"]): Record<string, unknown> {
  return Object.fromEntries(
    Object.entries(request).map(([key, value]) => [
      key,
      typeof value === "object" ? value.repeat.repeat(value.count) : value,
    ]),
  );
}

// The answer a step expects, for comparison with what a store gave.
export function expectedAnswer(step: ContractStep, actual: ContractAnswer): ContractAnswer {
  if (step.rejected) return { err: "decode" };
  if (step.err !== undefined) return { err: step.err };
  if (step.okType === "number") {
    return "ok" in actual && typeof actual.ok === "number" ? actual : { ok: "a number" };
  }
  return { ok: step.ok ?? null };
}
