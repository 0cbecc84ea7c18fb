import { epochStorageKey, errorName, pointerKey, type SecureStorePort } from "./sessionLayout";

/** Which epoch is current and which epochs still have keys to wipe. */
export interface SessionPointerValue {
  readonly current: string | null;
  readonly garbage: readonly string[];
}

export const EMPTY_POINTER: SessionPointerValue = Object.freeze({ current: null, garbage: Object.freeze([]) });

/** A stored session read: its text (null when absent), or a failure of the secure store. */
export type SessionRead = { readonly ok: true; readonly text: string | null } | { readonly ok: false };

/** The session pointer with its serial change queue. */
export interface SessionPointer {
  load(): Promise<void>;
  current(): string | null;
  register(token: string): Promise<boolean>;
  commit(token: string): Promise<{ readonly ok: boolean; readonly replaced: string | null }>;
  release(token: string): Promise<boolean>;
  discard(token: string): Promise<void>;
  collect(): Promise<void>;
  /** The epoch's stored session text; a failed read is told apart from absence. */
  readSession(token: string): Promise<SessionRead>;
  close(): Promise<void>;
}

const EPOCH_TOKEN = /^[a-z0-9]{8,64}$/u;
const FLOW_ID = /^[A-Za-z0-9_-]{8,64}$/u;
const DELETE_TRIES = 2;

const isToken = (value: unknown): value is string => typeof value === "string" && EPOCH_TOKEN.test(value);

function parsePointer(text: string): SessionPointerValue | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const { current, garbage } = value as Record<string, unknown>;
  if (current !== null && !isToken(current)) return null;
  if (!Array.isArray(garbage) || !garbage.every(isToken)) return null;
  return { current, garbage: [...garbage] };
}

function flowIds(text: string | null): string[] {
  let list: unknown = [];
  try {
    list = text === null ? [] : JSON.parse(text);
  } catch {
    return [];
  }
  return Array.isArray(list) ? list.filter((id): id is string => typeof id === "string" && FLOW_ID.test(id)) : [];
}

const withGarbage = (list: readonly string[], token: string): readonly string[] =>
  list.includes(token) ? list : [...list, token];

/** The pointer under base key B; every change runs after the previous one, in call order. */
export function createSessionPointer(port: SecureStorePort, base: string, log: (text: string) => void): SessionPointer {
  const key = pointerKey(base);
  let value: SessionPointerValue = EMPTY_POINTER;
  let closed = false;
  let unreadable = false;
  let tail: Promise<unknown> = Promise.resolve();

  async function load(): Promise<void> {
    let text: string | null;
    try {
      text = await port.getItemAsync(key);
    } catch (error) {
      log(`secure store read failed: ${errorName(error)}`);
      unreadable = true;
      value = EMPTY_POINTER;
      return;
    }
    unreadable = false;
    if (text === null) {
      value = EMPTY_POINTER;
      return;
    }
    const parsed = parsePointer(text);
    if (parsed === null) log("auth pointer unreadable: reads as signed out");
    value = parsed ?? EMPTY_POINTER;
  }

  function serial<T>(task: () => Promise<T>): Promise<T> {
    const run = tail.then(task);
    tail = run.then(
      () => undefined,
      () => undefined,
    );
    return run;
  }

  function change<R>(next: (from: SessionPointerValue) => { value: SessionPointerValue; result: R }): Promise<{ ok: boolean; result: R }> {
    return serial(async () => {
      if (!closed && unreadable) await load();
      const step = next(value);
      if (closed || unreadable) return { ok: false, result: step.result };
      try {
        await port.setItemAsync(key, JSON.stringify({ current: step.value.current, garbage: step.value.garbage }));
      } catch (error) {
        log(`secure store write failed: ${errorName(error)}`);
        return { ok: false, result: step.result };
      }
      value = step.value;
      return { ok: true, result: step.result };
    });
  }

  async function remove(storeKey: string): Promise<boolean> {
    for (let attempt = 0; attempt < DELETE_TRIES; attempt++) {
      try {
        await port.deleteItemAsync(storeKey);
        return true;
      } catch (error) {
        log(`secure store delete failed: ${errorName(error)}`);
      }
    }
    return false;
  }

  // Deletes every key of the epoch; the flow list goes last, so it survives until every key it names is gone.
  async function wipe(token: string): Promise<boolean> {
    const session = epochStorageKey(base, token);
    const flowsKey = `${session}-flows-code-verifier`;
    let complete = true;
    let flows: string[] = [];
    try {
      flows = flowIds(await port.getItemAsync(flowsKey));
    } catch (error) {
      log(`secure store read failed: ${errorName(error)}`);
      complete = false;
    }
    const keys = [session, `${session}-user`, `${session}-code-verifier`, ...flows.map((id) => `${session}-flow-${id}-code-verifier`)];
    for (const storeKey of keys) if (!(await remove(storeKey))) complete = false;
    if (!complete) return false;
    return remove(flowsKey);
  }

  return {
    load: () => serial(load),
    current: () => value.current,
    register: async (token) =>
      (await change((from) => ({ value: { current: from.current, garbage: withGarbage(from.garbage, token) }, result: null }))).ok,
    commit: async (token) => {
      const { ok, result } = await change((from) => {
        const replaced = from.current !== null && from.current !== token ? from.current : null;
        const garbage = from.garbage.filter((item) => item !== token);
        return { value: { current: token, garbage: replaced ? withGarbage(garbage, replaced) : garbage }, result: replaced };
      });
      return { ok, replaced: ok ? result : null };
    },
    release: async (token) =>
      (
        await change((from) => ({
          value: { current: from.current === token ? null : from.current, garbage: withGarbage(from.garbage, token) },
          result: null,
        }))
      ).ok,
    discard: async (token) => {
      await change((from) => ({ value: { current: from.current, garbage: withGarbage(from.garbage, token) }, result: null }));
      await serial(() => wipe(token));
    },
    collect: () =>
      serial(async () => {
        const wiped: string[] = [];
        for (const token of value.garbage) if (await wipe(token)) wiped.push(token);
        return wiped;
      }).then(async (wiped) => {
        if (wiped.length === 0) return;
        await change((from) => ({ value: { current: from.current, garbage: from.garbage.filter((t) => !wiped.includes(t)) }, result: null }));
      }),
    readSession: async (token) => {
      try {
        return { ok: true, text: await port.getItemAsync(epochStorageKey(base, token)) };
      } catch (error) {
        log(`secure store read failed: ${errorName(error)}`);
        return { ok: false };
      }
    },
    close: async () => {
      closed = true;
      await tail;
    },
  };
}
