import { sha256Text } from "@corvanta/domain";
import { decodeCanonicalBase64, encodeBase64 } from "./base64";
import { MemoryStore } from "./memoryStore";

function fromBase64(text: string): Uint8Array {
  const bytes = decodeCanonicalBase64(text);
  if (bytes === null) throw new TypeError("Invalid base64 payload.");
  return bytes;
}

// The file-store port over a memory store, request for request like the desktop port.
export function memoryFileSystem(store: MemoryStore) {
  const call = <T>(request: Record<string, string>) => store.handle(request) as Promise<T>;
  return {
    ensureDirectory: (path: string) => call<null>({ op: "directory", path }),
    list: (path: string) => call<string[]>({ op: "list", path }),
    exists: (path: string) => call<boolean>({ op: "exists", path }),
    readText: (path: string) => call<string>({ op: "readText", path }),
    writeText: (path: string, text: string) => call<null>({ op: "writeText", path, text }),
    appendText: (path: string, text: string) => call<null>({ op: "append", path, text }),
    readBytes: async (path: string) => fromBase64(await call<string>({ op: "readBytes", path })),
    writeBytes: (path: string, bytes: Uint8Array) =>
      call<null>({ op: "writeBytes", path, text: encodeBase64(bytes) }),
    fileUri: (path: string) => `corvanta-fit:${path}`,
    move: (path: string, to: string) => call<null>({ op: "move", path, to }),
    moveIfAbsent: (path: string, to: string) => call<boolean>({ op: "moveIfAbsent", path, to }),
    remove: (path: string) => call<null>({ op: "remove", path }),
    availableBytes: () => call<number>({ op: "capacity", path: "" }),
  };
}

// A settable clock and a deterministic random source.
export function testSources(startMs = Date.UTC(2026, 11, 27, 12, 0, 0)) {
  let now = startMs;
  let counter = 0;
  return {
    clock: { nowMs: () => now },
    random: {
      randomBytes: (n: number) =>
        Uint8Array.from({ length: n }, () => (counter++ * 37 + 11) & 0xff),
    },
    advance(ms: number) {
      now += ms;
    },
  };
}

// Local-store dependencies over a fresh (or given) memory store.
export function memoryLocalStore(store = new MemoryStore()) {
  const sources = testSources();
  return {
    store,
    sources,
    deps: {
      fileSystem: memoryFileSystem(store),
      random: sources.random,
      clock: sources.clock,
      sha256Text,
    },
  };
}
