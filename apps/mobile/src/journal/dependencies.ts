import { getRuntimeConfig } from "../config";
import type { Partition } from "../rider/partition";
import type { LocalFileSystem } from "../storage/ports";
import type { ReleaseInfo } from "./format";
import type { RideJournalDependencies } from "./journal";

export const DESKTOP_APP_VERSION = "1.15.1";

export function releaseInfo(config: {
  variant: string;
  releaseChannel: string;
  runtimeVersion?: unknown;
}): ReleaseInfo {
  return Object.freeze({
    variant: config.variant,
    releaseChannel: config.releaseChannel,
    appVersion: DESKTOP_APP_VERSION,
    runtimeVersion:
      typeof config.runtimeVersion === "string" ? config.runtimeVersion : DESKTOP_APP_VERSION,
  });
}

/** The journal's dependencies on the desktop: the web view's random source and wall clock. */
export function createNativeRideJournalDependencies(
  partition: Partition,
  fileSystem: LocalFileSystem,
): RideJournalDependencies {
  return Object.freeze({
    partition,
    fileSystem,
    random: { randomBytes: (n: number) => globalThis.crypto.getRandomValues(new Uint8Array(n)) },
    clock: { nowMs: () => Date.now() },
    release: releaseInfo(getRuntimeConfig()),
  });
}
