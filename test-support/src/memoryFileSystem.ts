import { sha256Text } from "@corvanta/domain";
import { MemoryStore } from "./memoryStore";

const BASE64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

function toBase64(bytes: Uint8Array): string {
  let out = "";
  for (let i = 0; i < bytes.length; i += 3) {
    const n = ((bytes[i] ?? 0) << 16) | ((bytes[i + 1] ?? 0) << 8) | (bytes[i + 2] ?? 0);
    out += BASE64[(n >> 18) & 63]! + BASE64[(n >> 12) & 63]!;
    out += i + 1 < bytes.length ? BASE64[(n >> 6) & 63]! : "=";
    out += i + 2 < bytes.length ? BASE64[n & 63]! : "=";
  }
  return out;
}

function fromBase64(text: string): Uint8Array {
  const clean = text.replace(/=+$/, "");
  const out: number[] = [];
  let value = 0;
  let bits = 0;
  for (const char of clean) {
    value = ((value << 6) | BASE64.indexOf(char)) & 0xffffff;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push((value >> bits) & 0xff);
    }
  }
  return Uint8Array.from(out);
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
      call<null>({ op: "writeBytes", path, text: toBase64(bytes) }),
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
