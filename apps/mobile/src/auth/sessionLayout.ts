/** The host's encrypted secure store, as the auth modules reach it. */
export interface SecureStorePort {
  getItemAsync(key: string): Promise<string | null>;
  setItemAsync(key: string, value: string): Promise<void>;
  deleteItemAsync(key: string): Promise<void>;
}

/** The storage a backend client writes its session through. */
export interface SessionStorage {
  getItem(key: string): Promise<string | null>;
  setItem(key: string, value: string): Promise<void>;
  removeItem(key: string): Promise<void>;
}

/** The error's name when it is an Error, else "unknown"; the only part of an error a log line shows. */
export function errorName(error: unknown): string {
  return error instanceof Error ? error.name : "unknown";
}

/** The key with every character outside A-Z, a-z, 0-9, ".", "_" and "-" replaced by "_". */
export function secureStoreKey(text: string): string {
  return text.replace(/[^A-Za-z0-9._-]/gu, "_");
}

/** The key of the session pointer under base key B. */
export function pointerKey(base: string): string {
  return secureStoreKey(`${base}.pointer`);
}

/** The storage key of one epoch's session under base key B. */
export function epochStorageKey(base: string, token: string): string {
  return secureStoreKey(`${base}.session.${token}`);
}

/** Secure-store session storage; failures are logged by error name and never thrown. */
export function createSessionStorage(port: SecureStorePort, log: (text: string) => void): SessionStorage {
  return {
    async getItem(key) {
      try {
        return await port.getItemAsync(secureStoreKey(key));
      } catch (error) {
        log(`secure store read failed: ${errorName(error)}`);
        return null;
      }
    },
    async setItem(key, value) {
      try {
        await port.setItemAsync(secureStoreKey(key), value);
      } catch (error) {
        log(`secure store write failed: ${errorName(error)}`);
      }
    },
    async removeItem(key) {
      try {
        await port.deleteItemAsync(secureStoreKey(key));
      } catch (error) {
        log(`secure store delete failed: ${errorName(error)}`);
      }
    },
  };
}
