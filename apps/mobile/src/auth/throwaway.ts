import type { SupabaseClientOptions } from "@supabase/supabase-js";
import { platformTimers, settleWithin, TIMED_OUT, type Timers } from "../backend/deadline";
import type { BackendClient } from "../backend/types";
import { errorName, type SessionStorage } from "./sessionLayout";
import type { AuthAnswer, SignInRunner, SignInStep } from "./steps";

/** The options every backend client of the auth store is made with; the store runs refresh itself. */
export function authClientOptions(storage: SessionStorage, storageKey: string): SupabaseClientOptions<"api"> {
  return {
    auth: { storage, storageKey, persistSession: true, autoRefreshToken: false, detectSessionInUrl: false },
  };
}

/** A storage kept in memory only, for throwaway clients. */
export function memoryStorage(): SessionStorage {
  const items = new Map<string, string>();
  return {
    getItem: async (key) => items.get(key) ?? null,
    setItem: async (key, value) => {
      items.set(key, value);
    },
    removeItem: async (key) => {
      items.delete(key);
    },
  };
}

/** Runs a step: its answer or `TIMED_OUT` after ms, and the step's own promise (a rejection reads as an error answer). */
export function signInWithin<T = AuthAnswer>(
  step: () => Promise<T>,
  ms: number,
  timers: Timers = platformTimers,
): { answer: Promise<T | AuthAnswer | typeof TIMED_OUT>; late: Promise<T | AuthAnswer> } {
  const late = Promise.resolve()
    .then(step)
    .catch((error: unknown): AuthAnswer => ({ data: { user: null }, error }));
  return { answer: settleWithin(late, ms, timers), late };
}

/** Stops a client's refresh and realtime; failures are logged by name. */
export function disposeClient(client: BackendClient, log: (text: string) => void): void {
  try {
    void client.auth.stopAutoRefresh().catch((error: unknown) => log(`auth dispose failed: ${errorName(error)}`));
    void client.removeAllChannels().catch((error: unknown) => log(`auth dispose failed: ${errorName(error)}`));
  } catch (error) {
    log(`auth dispose failed: ${errorName(error)}`);
  }
}

export interface ThrowawayLimits {
  readonly signInMs: number;
  readonly signOutMs: number;
  readonly timers?: Timers;
  readonly log?: (text: string) => void;
}

/** Runs body with a step runner on a throwaway client, then signs that client out locally and disposes it once no step runs. */
export async function onThrowaway<T>(
  client: BackendClient,
  limits: ThrowawayLimits,
  body: (signIn: SignInRunner, client: BackendClient) => Promise<T>,
): Promise<T> {
  const timers = limits.timers ?? platformTimers;
  const log = limits.log ?? (() => undefined);
  const running = new Set<Promise<unknown>>();
  const signIn: SignInRunner = <S>(step: SignInStep<S>) => {
    const { answer, late } = signInWithin(() => step(client), limits.signInMs, timers);
    running.add(late);
    void late.then(() => running.delete(late));
    return answer as Promise<S | typeof TIMED_OUT>;
  };
  try {
    return await body(signIn, client);
  } finally {
    await settleWithin(
      client.auth.signOut({ scope: "local" }).catch(() => undefined),
      limits.signOutMs,
      timers,
    );
    if (running.size === 0) disposeClient(client, log);
    else void Promise.all([...running]).then(() => disposeClient(client, log));
  }
}
