import { sha256Text } from "@corvanta/domain";
import { createFileSystem } from "./fileSystem";
import { defaultInvoke, type Invoke } from "./invoke";

interface RandomValues {
  getRandomValues<T extends ArrayBufferView>(array: T): T;
}

// n bytes from the web view's cryptographic random source.
export function createRandomBytesPort(crypto: RandomValues = globalThis.crypto) {
  return { randomBytes: (n: number) => crypto.getRandomValues(new Uint8Array(n)) };
}

// The file access every local-data module receives on the desktop.
export function createNativeLocalStoreDependencies(
  invoke: Invoke = defaultInvoke,
  crypto: RandomValues = globalThis.crypto,
) {
  return {
    fileSystem: createFileSystem(invoke),
    random: createRandomBytesPort(crypto),
    clock: { nowMs: () => Date.now() },
    sha256Text,
  };
}
