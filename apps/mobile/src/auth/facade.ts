import { useSyncExternalStore } from "react";
import { initialAuthSnapshot, type AuthStore } from "./authStore";
import type { AuthActions, AuthSnapshot, BoundSession } from "./types";

const BEFORE_STORE = initialAuthSnapshot(false, false);
const listeners = new Set<() => void>();
let installed: AuthStore | null = null;

const wake = () => {
  for (const listener of [...listeners]) listener();
};

/** Installs the auth store once (a second call returns the first) and wakes every listener. */
export function initAuthStore(store: AuthStore): AuthStore {
  if (installed !== null) return installed;
  installed = store;
  store.subscribe(wake);
  wake();
  return store;
}

/** The current snapshot; before the store exists, "loading" with no provider offered. */
export function getAuthSnapshot(): AuthSnapshot {
  return installed?.getSnapshot() ?? BEFORE_STORE;
}

/** Registers a listener of snapshot changes, also before the store exists. */
export function subscribeAuth(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** The current snapshot for a component, re-rendered on change. */
export function useAuth(): AuthSnapshot {
  return useSyncExternalStore(subscribeAuth, getAuthSnapshot, getAuthSnapshot);
}

/** The bound session services use, or null. */
export function boundAuthSession(): BoundSession | null {
  return installed?.boundSession() ?? null;
}

/** The store's actions; without a store each resolves at once and does nothing. */
export const authActions: AuthActions = {
  signIn: async (email, password) => installed?.signIn(email, password),
  signInWithGoogle: async () => installed?.signInWithGoogle(),
  signInWithApple: async () => installed?.signInWithApple(),
  requestEmailCode: async (request) => (installed ? installed.requestEmailCode(request) : false),
  confirmEmailCode: async (request) => (installed ? installed.confirmEmailCode(request) : false),
  clearSignInNotice: () => installed?.clearSignInNotice(),
  signOut: async () => installed?.signOut(),
  changePassword: async (current, next, confirmation) => installed?.changePassword(current, next, confirmation),
  clearPasswordChange: () => installed?.clearPasswordChange(),
  passwordChange: () => getAuthSnapshot().passwordChange,
  accountDeletion: () => getAuthSnapshot().accountDeletion,
  deleteAccount: async (method) => installed?.deleteAccount(method),
  clearAccountDeletion: () => installed?.clearAccountDeletion(),
};
