// Test doubles at the shell's port boundary.
import { editable, keyboardControl } from "../../../desktop/web/src/ports/keyboard";
import { createDesktopFiles } from "../../../desktop/web/src/ports/files";
import { createBackHandler } from "../../../desktop/web/src/shims/keys";
import { memoryLocalStore } from "@corvanta/test-support";
import { LOADING_AUTH, type AuthActions, type AuthSnapshot } from "./auth";
import type { AppPorts, RideSyncGateState } from "./ports";
import { RIDE_CLOUD_V1 } from "./rideCloudPolicy";

/** A small observable value. */
function observable<T>(initial: T) {
  let value = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => value,
    set(next: T) {
      value = next;
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
  };
}

export interface TestPorts {
  readonly ports: AppPorts;
  /** Replaces part of the session snapshot. */
  session(patch: Partial<AuthSnapshot>): void;
  /** Sets the ride's two navigation predicates. */
  ride(state: { blocks: boolean; hides: boolean }): void;
  /** Sets the ride-sync snapshot (null: no queue). */
  sync(state: RideSyncGateState | null): void;
  /** Every action and link call, in order. */
  readonly calls: { name: string; args: unknown[] }[];
  /** Links that fail to open. */
  failLinks(fail: boolean): void;
}

/** Ports for component tests: a scripted session, ride and sync, recorded links, the real back handler. */
export function createTestPorts(
  options: {
    platform?: "macos" | "windows";
    session?: Partial<AuthSnapshot>;
    actions?: Partial<AuthActions>;
    starters?: Partial<AppPorts["starters"]>;
  } = {},
): TestPorts & { backHandler: ReturnType<typeof createBackHandler> } {
  const session = observable<AuthSnapshot>({ ...LOADING_AUTH, ...options.session });
  const ride = observable({ blocks: false, hides: false });
  const sync = observable<RideSyncGateState | null>(null);
  const calls: { name: string; args: unknown[] }[] = [];
  let linksFail = false;
  const record =
    <R>(name: string, answer: R) =>
    (...args: unknown[]) => {
      calls.push({ name, args });
      return answer;
    };
  const actions: AuthActions = {
    signIn: record("signIn", Promise.resolve()),
    signInWithGoogle: record("signInWithGoogle", Promise.resolve()),
    signInWithApple: record("signInWithApple", Promise.resolve()),
    requestEmailCode: record("requestEmailCode", Promise.resolve(true)),
    confirmEmailCode: record("confirmEmailCode", Promise.resolve(true)),
    clearSignInNotice: record("clearSignInNotice", undefined),
    signOut: record("signOut", Promise.resolve()),
    changePassword: record("changePassword", Promise.resolve()),
    clearPasswordChange: record("clearPasswordChange", undefined),
    deleteAccount: record("deleteAccount", Promise.resolve()),
    clearAccountDeletion: record("clearAccountDeletion", undefined),
    passwordChange: () => session.get().passwordChange,
    accountDeletion: () => session.get().accountDeletion,
    ...options.actions,
  };
  const backHandler = createBackHandler();
  const ports: AppPorts = {
    platform: options.platform ?? "macos",
    Linking: {
      openURL: (url) => {
        calls.push({ name: "openURL", args: [url] });
        return linksFail ? Promise.reject(new Error("refused")) : Promise.resolve();
      },
    },
    Alert: { alert: (...args) => void calls.push({ name: "alert", args }) },
    Share: { share: async () => undefined },
    BackHandler: backHandler,
    editable,
    keyboardControl,
    localStore: memoryLocalStore().deps,
    files: createDesktopFiles(async (command, args) => {
      calls.push({ name: command, args: [args] });
      return null;
    }),
    starters: { riderStore: () => undefined, session: () => undefined, ...options.starters },
    auth: { getSnapshot: session.get, subscribe: session.subscribe, actions },
    ride: {
      subscribe: ride.subscribe,
      blocksNavigation: () => ride.get().blocks,
      hidesTabBar: () => ride.get().hides,
    },
    rideSync: {
      subscribe: sync.subscribe,
      getSnapshot: sync.get,
      affirm: record("affirm", Promise.resolve("recorded")),
      decline: record("decline", Promise.resolve()),
      policy: (locale) => RIDE_CLOUD_V1[locale],
    },
  };
  return {
    ports,
    backHandler,
    session: (patch) => session.set({ ...session.get(), ...patch }),
    ride: (state) => ride.set(state),
    sync: (state) => sync.set(state),
    calls,
    failLinks: (fail) => {
      linksFail = fail;
    },
  };
}
