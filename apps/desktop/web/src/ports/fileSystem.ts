import { base64ToBytes, bytesToBase64 } from "@corvanta/domain";
import { defaultInvoke, type Invoke } from "./invoke";

export const FIT_URI_PREFIX = "corvanta-fit:";

// The file-store port: one `local_store` request per operation ("op" and "path" first).
export function createFileSystem(invoke: Invoke = defaultInvoke) {
  const store = <T>(request: Record<string, string>): Promise<T> =>
    invoke("local_store", { request }) as Promise<T>;
  return {
    ensureDirectory: (path: string) => store<null>({ op: "directory", path }),
    list: (path: string) => store<string[]>({ op: "list", path }),
    exists: (path: string) => store<boolean>({ op: "exists", path }),
    readText: (path: string) => store<string>({ op: "readText", path }),
    writeText: (path: string, text: string) => store<null>({ op: "writeText", path, text }),
    appendText: (path: string, text: string) => store<null>({ op: "append", path, text }),
    readBytes: async (path: string) =>
      base64ToBytes(await store<string>({ op: "readBytes", path })),
    writeBytes: (path: string, bytes: Uint8Array) =>
      store<null>({ op: "writeBytes", path, text: bytesToBase64(bytes) }),
    fileUri: (path: string) => `${FIT_URI_PREFIX}${path}`,
    move: (path: string, to: string) => store<null>({ op: "move", path, to }),
    moveIfAbsent: (path: string, to: string) => store<boolean>({ op: "moveIfAbsent", path, to }),
    remove: (path: string) => store<null>({ op: "remove", path }),
    availableBytes: () => store<number>({ op: "capacity", path: "" }),
  };
}

export type LocalFileSystem = ReturnType<typeof createFileSystem>;

export const fileSystem: LocalFileSystem = createFileSystem();
