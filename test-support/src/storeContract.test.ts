import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { describeWith, storeCli } from "./components";
import { MemoryStore } from "./memoryStore";
import {
  expandRequest,
  expectedAnswer,
  loadStoreContract,
  type ContractAnswer,
} from "./storeContract";

const KINDS = new Set(["invalid", "storage", "credential", "network", "ble", "cancelled", "busy"]);
const cases = loadStoreContract();
async function runOnMemory(requests: Record<string, unknown>[]): Promise<ContractAnswer[]> {
  const store = new MemoryStore();
  const answers: ContractAnswer[] = [];
  for (const request of requests) {
    try {
      answers.push({ ok: await store.handle(request) });
    } catch (reason) {
      answers.push({ err: typeof reason === "string" && KINDS.has(reason) ? reason : "decode" });
    }
  }
  return answers;
}

function runOnCli(cli: string, requests: Record<string, unknown>[]): ContractAnswer[] {
  const dir = mkdtempSync(join(tmpdir(), "corvanta-store-contract-"));
  try {
    const input = requests.map((request) => JSON.stringify(request)).join("\n") + "\n";
    const run = spawnSync(cli, [join(dir, "data")], {
      input,
      maxBuffer: 256 * 1024 * 1024,
      timeout: 60_000,
    });
    expect(run.status, run.stderr.toString()).toBe(0);
    return run.stdout
      .toString()
      .trim()
      .split("\n")
      .map((line) => {
        const answer = JSON.parse(line) as { ok?: unknown; err?: string };
        if (answer.err !== undefined)
          return { err: answer.err.startsWith("decode:") ? "decode" : answer.err };
        return { ok: answer.ok ?? null };
      });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

function check(answers: readonly ContractAnswer[], steps: (typeof cases)[number]["steps"]): void {
  expect(answers).toHaveLength(steps.length);
  steps.forEach((step, index) => {
    const actual = answers[index]!;
    expect({ step: index, request: step.request, answer: actual }).toEqual({
      step: index,
      request: step.request,
      answer: expectedAnswer(step, actual),
    });
  });
}

describe("store contract: in-memory store", () => {
  it.each(cases.map((c) => [c.name, c] as const))(
    "%s",
    async (_, contractCase) => {
      check(
        await runOnMemory(contractCase.steps.map((s) => expandRequest(s.request))),
        contractCase.steps,
      );
    },
    120_000,
  );
});

describeWith("store contract: host store through corvanta-store-cli", storeCli(), (cli) => {
  it.each(cases.map((c) => [c.name, c] as const))(
    "%s",
    (_, contractCase) => {
      check(
        runOnCli(
          cli,
          contractCase.steps.map((s) => expandRequest(s.request)),
        ),
        contractCase.steps,
      );
    },
    120_000,
  );
});
