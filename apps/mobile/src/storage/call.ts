import { failed, ioFailure, type IoOperation, type StoreResult } from "./failures";

// Runs one port call; a rejection or a throw becomes the io failure of the operation at the path.
export async function attempt<T>(
  operation: IoOperation,
  path: string,
  run: () => Promise<T> | T,
): Promise<StoreResult<T>> {
  try {
    return { ok: true, value: await run() };
  } catch {
    return failed(ioFailure(operation, path));
  }
}

// Runs a call whose failure is ignored (clean-up of temporary and superseded files).
export async function quietly(run: () => Promise<unknown>): Promise<void> {
  try {
    await run();
  } catch {
    // Left for the next recovery.
  }
}

export function isoOf(ms: number): string {
  return new Date(ms).toISOString();
}
