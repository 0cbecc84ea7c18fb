import { attempt, quietly } from "./call";
import {
  parseEnvelope,
  serializeEnvelope,
  WRITE_RESERVE_BYTES,
  type ExpectedDocument,
} from "./envelope";
import { corrupt, failed, hexOf, ioFailure, okValue, okWrite, type StoreResult } from "./failures";
import { temporaryPathFor } from "./layout";
import type { DocumentEnvelope, EnvelopeFields, LocalStoreDependencies } from "./ports";

export interface WriteOptions {
  readonly bypassReserve?: boolean;
}

// Writes the envelope beside the target and moves it over, so readers see the old or the new
// document and never a part of one.
export async function atomicWrite(
  deps: LocalStoreDependencies,
  path: string,
  fields: EnvelopeFields,
  options: WriteOptions = {},
): Promise<StoreResult<undefined>> {
  const fs = deps.fileSystem;
  const space = await attempt("availableBytes", path, () => fs.availableBytes());
  if (!space.ok) return space;
  if (options.bypassReserve !== true && space.value < WRITE_RESERVE_BYTES) {
    return failed({
      kind: "low-storage",
      availableBytes: space.value,
      requiredBytes: WRITE_RESERVE_BYTES,
    });
  }
  let text: string;
  let temp: string;
  try {
    text = serializeEnvelope(fields, deps.sha256Text);
    temp = temporaryPathFor(path, hexOf(deps.random.randomBytes(8)));
  } catch {
    return failed(ioFailure("serialize", path));
  }
  const written = await attempt("writeText", temp, () => fs.writeText(temp, text));
  if (!written.ok) return written;
  try {
    await fs.move(temp, path);
  } catch {
    let targetExists = false;
    try {
      targetExists = await fs.exists(path);
    } catch {
      targetExists = false;
    }
    if (targetExists) await quietly(() => fs.remove(temp));
    return failed(ioFailure("move", path));
  }
  return okWrite();
}

// The envelope at path, null when there is no file, or why it cannot be read.
export async function readEnvelopeAt(
  deps: LocalStoreDependencies,
  path: string,
  expected: ExpectedDocument,
): Promise<StoreResult<DocumentEnvelope | null>> {
  const fs = deps.fileSystem;
  const present = await attempt("exists", path, () => fs.exists(path));
  if (!present.ok) return present;
  if (!present.value) return okValue(null);
  const text = await attempt("readText", path, () => fs.readText(path));
  if (!text.ok) return text;
  const checked = await attempt("parseEnvelope", path, () =>
    parseEnvelope(text.value, expected, deps.sha256Text),
  );
  if (!checked.ok) return checked;
  if (!checked.value.ok) return failed(corrupt(expected.document, path, checked.value.reason));
  return okValue(checked.value.envelope);
}
