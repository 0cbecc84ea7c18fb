import { attempt, quietly } from "./call";
import { parseEnvelope, type ExpectedDocument } from "./envelope";
import { failed, ioFailure, okWrite, type StoreResult } from "./failures";
import {
  documentPath,
  joinPath,
  partitionDirectory,
  PARTITIONS_DIRECTORY,
  ROOT_DOCUMENT,
  ROOT_DOCUMENT_PATH,
  temporaryDocumentOf,
} from "./layout";
import type { LocalStoreDependencies } from "./ports";

// Restores a document from its temporary files (in listing order) when the document is missing.
async function restoreFromTemps(
  deps: LocalStoreDependencies,
  temps: readonly string[],
  target: string,
  expected: ExpectedDocument,
): Promise<StoreResult<undefined>> {
  const fs = deps.fileSystem;
  let targetExists: boolean;
  try {
    targetExists = await fs.exists(target);
  } catch {
    return okWrite();
  }
  if (targetExists) {
    for (const temp of temps) await quietly(() => fs.remove(temp));
    return okWrite();
  }
  const candidates: { path: string; revision: number }[] = [];
  for (const temp of temps) {
    let text: string;
    try {
      text = await fs.readText(temp);
    } catch {
      return okWrite();
    }
    const checked = parseEnvelope(text, expected, deps.sha256Text);
    if (checked.ok) candidates.push({ path: temp, revision: checked.envelope.revision });
    else await quietly(() => fs.remove(temp));
  }
  const winner = candidates.reduce<(typeof candidates)[number] | null>(
    (best, candidate) => (best === null || candidate.revision > best.revision ? candidate : best),
    null,
  );
  if (winner === null) return okWrite();
  let moved: boolean;
  try {
    moved = await fs.moveIfAbsent(winner.path, target);
  } catch {
    return failed(ioFailure("move", target));
  }
  if (!moved) return okWrite();
  for (const candidate of candidates) {
    if (candidate !== winner) await quietly(() => fs.remove(candidate.path));
  }
  return okWrite();
}

function groupTemps(directory: string, names: readonly string[]): Map<string, string[]> {
  const groups = new Map<string, string[]>();
  for (const name of names) {
    const document = temporaryDocumentOf(name);
    if (document === null) continue;
    const group = groups.get(document) ?? [];
    group.push(joinPath(directory, name));
    groups.set(document, group);
  }
  return groups;
}

// Open-time recovery of the root document and every partition's documents.
export async function recoverTemporaryDocuments(
  deps: LocalStoreDependencies,
): Promise<StoreResult<undefined>> {
  const fs = deps.fileSystem;
  const root = await attempt("list", PARTITIONS_DIRECTORY, () => fs.list(""));
  if (!root.ok) return root;
  const partitions = await attempt("list", PARTITIONS_DIRECTORY, () =>
    fs.list(PARTITIONS_DIRECTORY),
  );
  if (!partitions.ok) return partitions;
  for (const [document, temps] of groupTemps("", root.value)) {
    if (document !== "local") {
      for (const temp of temps) await quietly(() => fs.remove(temp));
      continue;
    }
    const restored = await restoreFromTemps(deps, temps, ROOT_DOCUMENT_PATH, {
      partitionId: null,
      document: ROOT_DOCUMENT,
    });
    if (!restored.ok) return restored;
  }
  for (const entry of partitions.value) {
    const entryPath = joinPath(PARTITIONS_DIRECTORY, entry);
    if (temporaryDocumentOf(entry) !== null) {
      await quietly(() => fs.remove(entryPath));
      continue;
    }
    let names: string[];
    try {
      names = await fs.list(entryPath);
    } catch {
      continue;
    }
    for (const [document, temps] of groupTemps(entryPath, names)) {
      const restored = await restoreFromTemps(deps, temps, documentPath(entry, document), {
        partitionId: entry,
        document,
      });
      if (!restored.ok) return restored;
    }
  }
  return okWrite();
}

async function documentTemps(
  deps: LocalStoreDependencies,
  partitionId: string,
  name: string,
  operation: "list" | "remove-temp",
): Promise<StoreResult<string[]>> {
  const directory = partitionDirectory(partitionId);
  const names = await attempt(operation, directory, () => deps.fileSystem.list(directory));
  if (!names.ok) return names;
  return { ok: true, value: groupTemps(directory, names.value).get(name) ?? [] };
}

// Read-time recovery of one document of a partition.
export async function recoverDocumentTemps(
  deps: LocalStoreDependencies,
  partitionId: string,
  name: string,
): Promise<StoreResult<undefined>> {
  const fs = deps.fileSystem;
  const temps = await documentTemps(deps, partitionId, name, "list");
  if (!temps.ok) return temps;
  const target = documentPath(partitionId, name);
  const restored = await restoreFromTemps(deps, temps.value, target, {
    partitionId,
    document: name,
  });
  if (!restored.ok) return restored;
  const present = await attempt("exists", target, () => fs.exists(target));
  if (!present.ok) return present;
  if (present.value) return okWrite();
  for (const temp of temps.value) {
    const left = await attempt("exists", target, () => fs.exists(temp));
    if (!left.ok) return left;
    if (left.value) return failed(ioFailure("recover-temp", target));
  }
  return okWrite();
}

export async function removeDocumentTemps(
  deps: LocalStoreDependencies,
  partitionId: string,
  name: string,
): Promise<StoreResult<undefined>> {
  const temps = await documentTemps(deps, partitionId, name, "remove-temp");
  if (!temps.ok) return temps;
  for (const temp of temps.value) {
    const removed = await attempt("remove-temp", partitionDirectory(partitionId), () =>
      deps.fileSystem.remove(temp),
    );
    if (!removed.ok) return removed;
  }
  return okWrite();
}
