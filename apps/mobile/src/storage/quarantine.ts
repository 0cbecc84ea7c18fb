import { attempt } from "./call";
import { failed, hexOf, ioFailure, type StoreFailure } from "./failures";
import { DOCUMENT_NAME, partitionDirectory, ROOT_DOCUMENT, ROOT_DOCUMENT_PATH } from "./layout";
import type { LocalStoreDependencies } from "./ports";

export type QuarantineResult =
  | { readonly ok: true; readonly quarantinedPath: string }
  | { readonly ok: false; readonly failure: StoreFailure };

// Moves a corrupt document aside so that it reads as absent; nothing removes the moved copy.
export async function quarantineDocument(
  deps: LocalStoreDependencies,
  partitionId: string | null,
  name: string,
): Promise<QuarantineResult> {
  if (!DOCUMENT_NAME.test(name)) return failed(ioFailure("document-name", name));
  let source: string;
  let directory: string;
  if (name === ROOT_DOCUMENT) {
    source = ROOT_DOCUMENT_PATH;
    directory = "";
  } else {
    if (partitionId === null) return failed({ kind: "invalid-payload", document: name });
    directory = partitionDirectory(partitionId);
    source = `${directory}/${name}.json`;
  }
  let target: string;
  try {
    const stem = name === ROOT_DOCUMENT ? "local" : name;
    const file = `${stem}.corrupt-${deps.clock.nowMs()}-${hexOf(deps.random.randomBytes(4))}.json`;
    target = directory === "" ? file : `${directory}/${file}`;
  } catch {
    return failed(ioFailure("move", source));
  }
  const taken = await attempt("exists", target, () => deps.fileSystem.exists(target));
  if (!taken.ok) return taken;
  if (taken.value) return failed(ioFailure("quarantine-exists", target));
  const moved = await attempt("move", source, () => deps.fileSystem.moveIfAbsent(source, target));
  if (!moved.ok) return moved;
  if (!moved.value) return failed(ioFailure("move", source));
  return { ok: true, quarantinedPath: target };
}
