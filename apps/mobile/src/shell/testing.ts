// Test doubles at the shell's port boundary.
import { editable, keyboardControl } from "../../../desktop/web/src/ports/keyboard";
import { createDesktopFiles } from "../../../desktop/web/src/ports/files";
import { createBackHandler } from "../../../desktop/web/src/shims/keys";
import { facadeAuth } from "../../../desktop/web/src/appPorts";
import { memoryLocalStore } from "@corvanta/test-support";
import type { AuthStore } from "../auth/authStore";
import { initAuthStore } from "../auth/facade";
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

// The session store every test of a file shares, installed in the auth facade once as the
// product's start module installs its store; each `createTestPorts` scripts it afresh.
const scripted = observable<{ snapshot: AuthSnapshot; actions: AuthActions } | null>(null);

function scriptedActions(): AuthActions {
  const actions = () => {
    const current = scripted.get();
    if (current === null) throw new Error("no scripted session");
    return current.actions;
  };
  return {
    signIn: (...args) => actions().signIn(...args),
    signInWithGoogle: () => actions().signInWithGoogle(),
    signInWithApple: () => actions().signInWithApple(),
    requestEmailCode: (request) => actions().requestEmailCode(request),
    confirmEmailCode: (request) => actions().confirmEmailCode(request),
    clearSignInNotice: () => actions().clearSignInNotice(),
    signOut: () => actions().signOut(),
    changePassword: (...args) => actions().changePassword(...args),
    clearPasswordChange: () => actions().clearPasswordChange(),
    passwordChange: () => actions().passwordChange(),
    accountDeletion: () => actions().accountDeletion(),
    deleteAccount: (method) => actions().deleteAccount(method),
    clearAccountDeletion: () => actions().clearAccountDeletion(),
  };
}

function scriptSession(snapshot: AuthSnapshot, actions: AuthActions): void {
  const first = scripted.get() === null;
  scripted.set({ snapshot, actions });
  if (!first) return;
  const store: AuthStore = {
    ...scriptedActions(),
    getSnapshot: () => scripted.get()?.snapshot ?? LOADING_AUTH,
    subscribe: scripted.subscribe,
    boundSession: () => null,
    start: async () => undefined,
    dispose: async () => undefined,
  };
  initAuthStore(store);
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

/**
 * Ports for component tests: a scripted session store read through the auth facade, a scripted
 * ride and sync, recorded links, the real back handler.
 */
export function createTestPorts(
  options: {
    platform?: "macos" | "windows";
    session?: Partial<AuthSnapshot>;
    actions?: Partial<AuthActions>;
    starters?: Partial<AppPorts["starters"]>;
    /** The ride's navigation predicates; by default scripted through `ride()`. */
    ride?: AppPorts["ride"];
  } = {},
): TestPorts & { backHandler: ReturnType<typeof createBackHandler> } {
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
    passwordChange: () => scripted.get()!.snapshot.passwordChange,
    accountDeletion: () => scripted.get()!.snapshot.accountDeletion,
    ...options.actions,
  };
  scriptSession({ ...LOADING_AUTH, ...options.session }, actions);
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
    auth: facadeAuth(),
    ride: options.ride ?? {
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
    session: (patch) => {
      const current = scripted.get()!;
      scripted.set({ ...current, snapshot: { ...current.snapshot, ...patch } });
    },
    ride: (state) => ride.set(state),
    sync: (state) => sync.set(state),
    calls,
    failLinks: (fail) => {
      linksFail = fail;
    },
  };
}
