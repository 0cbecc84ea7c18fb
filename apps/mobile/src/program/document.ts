import type { Partition } from "../rider/partition";
import { isJsonValue } from "../storage/envelope";
import { initial, PROGRAM_DOCUMENT, trainingProgramParser, type TrainingProgram } from "./schema";

/** The stored program, or `initial` when there is none; rejects with "Read failed" when it cannot be read. */
export async function readProgram(partition: Partition): Promise<TrainingProgram> {
  const found = await partition.documents.read(PROGRAM_DOCUMENT, trainingProgramParser);
  if (!found.ok) throw new Error("Read failed");
  return found.value ?? initial;
}

/**
 * Applies `change` to the stored program (or `initial` when there is none) in one document
 * transaction and writes the result; the new program, or null when the read, the change, the
 * parser or the write failed, in which case nothing was written.
 */
export function changeProgram(
  partition: Partition,
  change: (current: TrainingProgram) => TrainingProgram,
): Promise<TrainingProgram | null> {
  return partition.documents
    .transaction(async (ops) => {
      const found = await ops.read(PROGRAM_DOCUMENT, trainingProgramParser);
      if (!found.ok) return null;
      const next = change(found.value ?? initial);
      if (!isJsonValue(next)) return null;
      const parsed = trainingProgramParser(next, "$");
      if (!parsed.ok) return null;
      const written = await ops.write(PROGRAM_DOCUMENT, next);
      return written.ok ? parsed.value : null;
    })
    .catch(() => null);
}
