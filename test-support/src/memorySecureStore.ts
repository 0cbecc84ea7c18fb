/** Which calls of a memory secure store fail: per operation, a key predicate and an optional count. */
export interface SecureStoreFault {
  readonly op: "read" | "write" | "delete";
  readonly key: (key: string) => boolean;
  /** Fails this many matching calls, then passes; every one when absent. */
  times?: number;
}

/** An in-memory secure store with per-key faults; failures reject with an Error named "SecureStoreError". */
export class MemorySecureStore {
  readonly items = new Map<string, string>();
  readonly faults: SecureStoreFault[] = [];
  readonly log: string[] = [];

  fail(op: SecureStoreFault["op"], key: string | ((key: string) => boolean), times?: number): this {
    this.faults.push({ op, key: typeof key === "string" ? (k) => k === key : key, times });
    return this;
  }

  clearFaults(): this {
    this.faults.length = 0;
    return this;
  }

  private check(op: SecureStoreFault["op"], key: string): void {
    this.log.push(`${op} ${key}`);
    const fault = this.faults.find(
      (f) => f.op === op && f.key(key) && (f.times === undefined || f.times > 0),
    );
    if (!fault) return;
    if (fault.times !== undefined) fault.times -= 1;
    const error = new Error(`${op} ${key} refused`);
    error.name = "SecureStoreError";
    throw error;
  }

  readonly getItemAsync = async (key: string): Promise<string | null> => {
    this.check("read", key);
    return this.items.get(key) ?? null;
  };

  readonly setItemAsync = async (key: string, value: string): Promise<void> => {
    this.check("write", key);
    this.items.set(key, value);
  };

  readonly deleteItemAsync = async (key: string): Promise<void> => {
    this.check("delete", key);
    this.items.delete(key);
  };
}
