import { nonNegativeInteger, objectOf, string } from "@corvanta/domain";
import type { DocumentOperations } from "../storage/documents";
import type { StoreResult } from "../storage/failures";
import type { QuarantineResult } from "../storage/quarantine";
import type { RememberedDevice, RememberedDevicePort, RememberedDeviceFailure } from "./types";

/** The document holding the last connected trainer. */
export const DEVICE_CHOICE_DOCUMENT = "device-choice";

/** The strict payload parser of the device choice. */
export const rememberedDeviceParser = objectOf({ id: string, label: string, savedAtWallMs: nonNegativeInteger });

export interface RememberedDeviceDependencies {
  /** The rider partition's documents. */
  readonly documents: Pick<DocumentOperations, "read" | "write" | "clear">;
  /** Moves the partition's document of this name aside (it then reads as absent). */
  readonly quarantine: (name: string) => Promise<QuarantineResult>;
  /** Wall-clock milliseconds. */
  readonly wallNowMs: () => number;
}

const failure = (message: RememberedDeviceFailure): Error => new Error(message);

const isCorrupt = (result: StoreResult<unknown>): boolean => !result.ok && result.failure.kind === "corrupt";

/**
 * The remembered trainer of the local scope. A corrupt document is quarantined and reads as
 * absent; a save quarantines a corrupt one before it writes.
 */
export function createRememberedDevicePort({
  documents,
  quarantine,
  wallNowMs,
}: RememberedDeviceDependencies): RememberedDevicePort {
  const requireLocal = (scope: string): void => {
    if (scope !== "local") throw failure("Device choice requires local scope.");
  };

  return {
    async load(scope) {
      requireLocal(scope);
      const found = await documents.read(DEVICE_CHOICE_DOCUMENT, rememberedDeviceParser).catch(() => null);
      if (found === null) throw failure("Device choice could not be read.");
      if (found.ok) return found.value === null ? null : Object.freeze({ id: found.value.id, label: found.value.label });
      if (isCorrupt(found) && (await quarantine(DEVICE_CHOICE_DOCUMENT).catch(() => null))?.ok) return null;
      throw failure("Device choice could not be read.");
    },

    async save(scope, device) {
      requireLocal(scope);
      const payload: RememberedDevice = { id: device.id, label: device.label, savedAtWallMs: Math.floor(wallNowMs()) };
      const present = await documents.read(DEVICE_CHOICE_DOCUMENT, rememberedDeviceParser).catch(() => null);
      if (present !== null && isCorrupt(present) && !(await quarantine(DEVICE_CHOICE_DOCUMENT).catch(() => null))?.ok) {
        throw failure("Device choice could not be saved.");
      }
      const written = await documents.write(DEVICE_CHOICE_DOCUMENT, payload).catch(() => null);
      if (written === null || !written.ok) throw failure("Device choice could not be saved.");
    },

    async clear(scope) {
      requireLocal(scope);
      const cleared = await documents.clear(DEVICE_CHOICE_DOCUMENT).catch(() => null);
      if (cleared === null || !cleared.ok) throw failure("Device choice could not be cleared.");
    },
  };
}
