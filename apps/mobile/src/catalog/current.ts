import type { BoundSession } from "../auth";
import { getRiderStoreState } from "../rider/store";
import type { LocalFileSystem } from "../storage/ports";
import { createCurrentSessionCache } from "./currentCache";
import type { SessionCache } from "./sessionCache";

/** What the session cache of the running app needs from the host and the sign-in store. */
export interface CatalogCachePorts {
  readonly fileSystem: LocalFileSystem;
  readonly boundSession: () => BoundSession | null;
}

let current: (() => SessionCache | null) | null = null;

/** Connects the session cache to the host's file store and the bound session (once at start-up). */
export function connectCatalogCache(ports: CatalogCachePorts): void {
  current = createCurrentSessionCache({
    riderState: getRiderStoreState,
    boundSession: ports.boundSession,
    fileSystem: ports.fileSystem,
  });
}

/** The session cache of the ready partition and the bound account, or null. */
export function currentSessionCache(): SessionCache | null {
  return current ? current() : null;
}
