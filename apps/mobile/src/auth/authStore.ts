import { AuthRetryableFetchError } from "@supabase/supabase-js";
import { fieldOf } from "../backend/answers";
import { platformTimers, settleWithin, TIMED_OUT, type Timers } from "../backend/deadline";
import type { BackendClient } from "../backend/types";
import { riderAccountOf, sameAccount } from "./account";
import { confirmCode, requestCode } from "./codes";
import { deleteAccountWith } from "./deletion";
import { MIN_PASSWORD_LENGTH } from "./email";
import {
  googleSignInErrorOf,
  reauthErrorOf,
  signInErrorOf,
  updatePasswordErrorOf,
} from "./errors";
import { createSessionPointer } from "./sessionPointer";
import { createSessionStorage, epochStorageKey, errorName, type SecureStorePort, type SessionStorage } from "./sessionLayout";
import { exchangeApple, exchangeGoogle, type AuthAnswer, type SignInStep } from "./steps";
import { disposeClient, memoryStorage, onThrowaway } from "./throwaway";
import type {
  AccountDeletion,
  AuthActions,
  AuthNotice,
  AuthSnapshot,
  BoundSession,
  CodeConfirmation,
  CodeRequest,
  DeletionMethod,
  PasswordChange,
  RiderAccount,
  SignInProvider,
  SigningIn,
} from "./types";

/** Each sign-in step, password save and re-authentication step. */
export const SIGN_IN_MS = 20_000;
/** The local sign-out of a client. */
export const SIGN_OUT_MS = 5_000;
/** One account-deletion call. */
export const DELETE_CALL_MS = 30_000;
/** The wait between deletion calls while the backend is busy. */
export const DELETE_RETRY_WAIT_MS = 1_000;

/** The rider partition as the auth store binds it. */
export interface RiderAccountBinding {
  read(): Promise<{ readonly ok: boolean; readonly value?: unknown }>;
  bind(accountId: string, boundAt: string): Promise<{ readonly ok: boolean; readonly value?: "same" | "conflict" | "bound" }>;
}

/** The rider store as the auth store sees it. */
export interface AuthRiderPort {
  /** The ready partition's account binding, or null while no partition is ready. */
  account(): RiderAccountBinding | null;
  subscribe(listener: () => void): () => void;
  /** Erases the rider's local data; true only when everything was erased. */
  erase(): Promise<boolean>;
}

/** Whether the application is in the foreground, and its changes. */
export interface LifecyclePort {
  isActive(): boolean;
  subscribe(listener: () => void): () => void;
}

export interface AuthStoreOptions {
  readonly createClient: (storage: SessionStorage, storageKey: string) => BackendClient;
  readonly port: SecureStorePort;
  readonly baseKey: string;
  readonly rider: AuthRiderPort;
  readonly google: SignInProvider | null;
  readonly apple: SignInProvider | null;
  readonly lifecycle: LifecyclePort;
  readonly newToken: () => string;
  readonly nowIso: () => string;
  readonly log: (text: string) => void;
  readonly signInTimeoutMs?: number;
  readonly signOutTimeoutMs?: number;
  readonly deleteRetryWaitMs?: number;
  readonly timers?: Timers;
}

/** The single owner of the rider's backend session. */
export interface AuthStore extends AuthActions {
  getSnapshot(): AuthSnapshot;
  subscribe(listener: () => void): () => void;
  boundSession(): BoundSession | null;
  start(): Promise<void>;
  dispose(): Promise<void>;
}

type Phase = "open" | "bound" | "ending" | "deleting" | "retired";
type EndReason = "expired" | "conflict" | "bindingWrite" | "missing" | "refused" | "signOut" | "deleted";

interface ClosableStorage extends SessionStorage {
  close(): void;
}

interface Epoch {
  readonly token: string;
  readonly client: BackendClient;
  readonly storage: ClosableStorage;
  phase: Phase;
  committed: boolean;
  lost: boolean;
  user: RiderAccount | null;
  binding: Promise<void> | null;
  passwordSave: Promise<unknown> | null;
  unsubscribe: () => void;
  bound: BoundSession | null;
}

const IDLE: { readonly kind: "idle" } = Object.freeze({ kind: "idle" });
const SIGNED_OUT_STATES: ReadonlySet<AuthSnapshot["status"]> = new Set(["signedOut", "sessionExpired", "bindingConflict"]);

/** The snapshot before anything is known. */
export function initialAuthSnapshot(canUseGoogle: boolean, canUseApple: boolean): AuthSnapshot {
  return Object.freeze({
    status: "loading",
    account: null,
    signingIn: null,
    canUseGoogle,
    canUseApple,
    signingOut: false,
    notice: null,
    passwordChange: IDLE,
    accountDeletion: IDLE,
  });
}

// Writes stop once the epoch retires, so a late answer never stores a session under wiped keys.
function closable(storage: SessionStorage): ClosableStorage {
  let closed = false;
  return {
    getItem: async (key) => (closed ? null : storage.getItem(key)),
    setItem: async (key, value) => {
      if (!closed) await storage.setItem(key, value);
    },
    removeItem: async (key) => {
      if (!closed) await storage.removeItem(key);
    },
    close: () => {
      closed = true;
    },
  };
}

const timeoutError = (): AuthRetryableFetchError => new AuthRetryableFetchError("Sign-in step timed out", 0);

/** Creates the auth store; nothing runs until `start`. */
export function createAuthStore(options: AuthStoreOptions): AuthStore {
  const signInMs = options.signInTimeoutMs ?? SIGN_IN_MS;
  const signOutMs = options.signOutTimeoutMs ?? SIGN_OUT_MS;
  const retryWaitMs = options.deleteRetryWaitMs ?? DELETE_RETRY_WAIT_MS;
  const timers = options.timers ?? platformTimers;
  const { log } = options;
  const pointer = createSessionPointer(options.port, options.baseKey, log);
  const controller = new AbortController();
  const listeners = new Set<() => void>();
  const subscriptions: (() => void)[] = [];
  let snapshot = initialAuthSnapshot(options.google !== null, options.apple !== null);
  let current: Epoch | null = null;
  let disposed = false;
  let started: Promise<void> | null = null;
  const limits = { signInMs, signOutMs, timers, log };

  function set(patch: Partial<AuthSnapshot>): void {
    snapshot = Object.freeze({ ...snapshot, ...patch });
    for (const listener of [...listeners]) listener();
  }

  const live = (epoch: Epoch, phase?: Phase): boolean =>
    !disposed && current === epoch && epoch.phase !== "retired" && (phase === undefined || epoch.phase === phase);

  function throwaway(suffix: string): BackendClient {
    return options.createClient(memoryStorage(), `${options.baseKey}${suffix}`);
  }

  function openEpoch(token: string, committed: boolean): Epoch {
    const storage = closable(createSessionStorage(options.port, log));
    const client = options.createClient(storage, epochStorageKey(options.baseKey, token));
    const epoch: Epoch = {
      token,
      client,
      storage,
      phase: "open",
      committed,
      lost: false,
      user: null,
      binding: null,
      passwordSave: null,
      unsubscribe: () => undefined,
      bound: null,
    };
    current = epoch;
    const { data } = client.auth.onAuthStateChange((event, session) => {
      // The library calls back under its own lock: act after it returns.
      void Promise.resolve().then(() => onAuthEvent(epoch, event, session));
    });
    epoch.unsubscribe = () => data.subscription.unsubscribe();
    return epoch;
  }

  function onAuthEvent(epoch: Epoch, event: string, session: unknown): void {
    if (!live(epoch)) return;
    if (event === "SIGNED_OUT") {
      if (epoch.phase === "ending" || epoch.phase === "deleting") epoch.lost = true;
      else void endEpoch(epoch, "expired");
      return;
    }
    if (event !== "TOKEN_REFRESHED" || epoch.user === null) return;
    const refreshed = riderAccountOf(fieldOf(session, "user"));
    if (refreshed === null || refreshed.id !== epoch.user.id || sameAccount(refreshed, epoch.user)) return;
    epoch.user = refreshed;
    if (epoch.phase === "bound") set({ account: refreshed });
  }

  // A committed epoch retired at dispose keeps its storage open: its keys stay, and a refresh in
  // flight must still store the rotated session, or the next start would refresh with a spent handle.
  function retire(epoch: Epoch, keepWrites = false): void {
    epoch.phase = "retired";
    if (current === epoch) current = null;
    epoch.unsubscribe();
    if (!keepWrites) epoch.storage.close();
    disposeClient(epoch.client, log);
  }

  function runTicker(): void {
    const epoch = current;
    if (epoch === null || epoch.phase !== "bound" || epoch.passwordSave !== null) return;
    const auth = epoch.client.auth;
    try {
      const step = options.lifecycle.isActive() ? auth.startAutoRefresh() : auth.stopAutoRefresh();
      void step.catch((error: unknown) => log(`auth ticker failed: ${errorName(error)}`));
    } catch (error) {
      log(`auth ticker failed: ${errorName(error)}`);
    }
  }

  async function storedAccount(epoch: Epoch): Promise<RiderAccount | null> {
    const read = await pointer.readSession(epoch.token);
    if (!read.ok || read.text === null) return null;
    try {
      return riderAccountOf(fieldOf(JSON.parse(read.text), "user"));
    } catch {
      return null;
    }
  }

  function bind(epoch: Epoch): Promise<void> {
    if (epoch.binding) return epoch.binding;
    const run = (async () => {
      const user = epoch.user;
      if (!live(epoch, "open") || user === null) return;
      const binding = options.rider.account();
      if (binding === null) {
        set({ status: "loading", account: null });
        return;
      }
      const bound = await binding.bind(user.id, options.nowIso());
      if (!live(epoch, "open")) return;
      if (!bound.ok) return endEpoch(epoch, "bindingWrite");
      if (bound.value === "conflict") return endEpoch(epoch, "conflict");
      if (!epoch.committed) {
        const stored = await storedAccount(epoch);
        if (!live(epoch, "open")) return;
        if (stored?.id !== user.id) return endEpoch(epoch, "bindingWrite");
        const commit = await pointer.commit(epoch.token);
        if (!live(epoch, "open")) return;
        if (!commit.ok) return endEpoch(epoch, "bindingWrite");
        epoch.committed = true;
        if (commit.replaced !== null) await pointer.discard(commit.replaced);
        if (!live(epoch, "open")) return;
      }
      epoch.phase = "bound";
      set({ status: "signedIn", account: user, signingIn: null, notice: null });
      runTicker();
    })().finally(() => {
      epoch.binding = null;
    });
    epoch.binding = run;
    return run;
  }

  async function endEpoch(epoch: Epoch, reason: EndReason, notice: AuthNotice | null = null): Promise<void> {
    if (current !== epoch || epoch.phase === "ending" || epoch.phase === "retired") return;
    const previous = epoch.phase;
    epoch.phase = "ending";
    if (reason !== "signOut" && snapshot.status === "signedIn") set({ status: "loading", account: null });
    let released = true;
    if (epoch.committed) released = await pointer.release(epoch.token);
    if (!released && reason === "signOut" && !epoch.lost) {
      epoch.phase = previous;
      set({ signingOut: false, notice: "signOutIncomplete" });
      runTicker();
      return;
    }
    if (reason === "signOut") {
      await settleWithin(
        epoch.client.auth.signOut({ scope: "local" }).catch(() => undefined),
        signOutMs,
        timers,
      );
    }
    retire(epoch);
    await pointer.discard(epoch.token);
    let erased = false;
    if (reason === "deleted" && released) erased = await options.rider.erase().catch(() => false);
    const status = reason === "expired" ? "sessionExpired" : reason === "conflict" ? "bindingConflict" : "signedOut";
    const shown: AuthNotice | null =
      reason === "refused"
        ? notice
        : reason === "bindingWrite"
          ? "bindingWrite"
          : reason === "deleted"
            ? erased
              ? "accountDeleted"
              : "accountDeletedIncomplete"
            : null;
    set({
      status,
      notice: shown,
      account: null,
      signingIn: null,
      signingOut: false,
      passwordChange: IDLE,
      accountDeletion: IDLE,
    });
  }

  function begin(kind: SigningIn): boolean {
    if (disposed || snapshot.signingIn !== null || !SIGNED_OUT_STATES.has(snapshot.status)) return false;
    set({ signingIn: kind, notice: null });
    return true;
  }

  // A late answer's session is signed out locally, so the host forgets its handles.
  function forgetLate(client: BackendClient, late: Promise<AuthAnswer>): void {
    void late.then(async (answer) => {
      const token = fieldOf(fieldOf(answer.data, "session"), "access_token");
      if (typeof token === "string") await client.auth.admin.signOut(token, "local").catch(() => undefined);
    });
  }

  async function signInWith(
    step: SignInStep<AuthAnswer>,
    classify: (error: unknown) => AuthNotice,
    expectedId?: string,
  ): Promise<void> {
    if (current !== null) retire(current);
    const token = options.newToken();
    const registered = await pointer.register(token);
    if (disposed) return;
    if (!registered) {
      set({ signingIn: null, notice: "bindingWrite" });
      return;
    }
    const epoch = openEpoch(token, false);
    const late = Promise.resolve()
      .then(() => step(epoch.client))
      .catch((error: unknown): AuthAnswer => ({ data: { user: null }, error }));
    const answer = await settleWithin(late, signInMs, timers);
    if (answer === TIMED_OUT) forgetLate(epoch.client, late);
    if (!live(epoch, "open")) return;
    const account = answer === TIMED_OUT || answer.error ? null : riderAccountOf(fieldOf(answer.data, "user"));
    if (account === null || (expectedId !== undefined && account.id !== expectedId.toLowerCase())) {
      const error = answer === TIMED_OUT ? timeoutError() : answer.error;
      return endEpoch(epoch, "refused", classify(error));
    }
    epoch.user = account;
    await bind(epoch);
  }

  async function start(): Promise<void> {
    try {
      subscriptions.push(options.lifecycle.subscribe(runTicker));
      subscriptions.push(
        options.rider.subscribe(() => {
          const epoch = current;
          if (epoch !== null && epoch.phase === "open" && epoch.user !== null) void bind(epoch);
        }),
      );
      await pointer.load();
      await pointer.collect();
      if (disposed) return;
      const token = pointer.current();
      if (token === null) {
        set({ status: "signedOut" });
        return;
      }
      const epoch = openEpoch(token, true);
      const read = await pointer.readSession(token);
      if (!live(epoch)) return;
      if (!read.ok) {
        // A locked keyring or busy database reads as signed out and keeps the stored session.
        retire(epoch);
        set({ status: "signedOut" });
        return;
      }
      let account: RiderAccount | null = null;
      try {
        account = read.text === null ? null : riderAccountOf(fieldOf(JSON.parse(read.text), "user"));
      } catch {
        account = null;
      }
      if (account === null) return endEpoch(epoch, "missing");
      epoch.user = account;
      await bind(epoch);
    } catch (error) {
      log(`auth start failed: ${errorName(error)}`);
      if (snapshot.status === "loading") set({ status: "signedOut" });
    }
  }

  async function signInWithProvider(kind: "google" | "apple"): Promise<void> {
    if (!begin(kind)) return;
    const provider = kind === "google" ? options.google : options.apple;
    const unavailable = kind === "google" ? "googleUnavailable" : "appleUnavailable";
    if (provider === null) {
      set({ signingIn: null, notice: unavailable });
      return;
    }
    const result = await provider.request(controller.signal);
    if (disposed) return;
    if (result.kind === "session" || result.kind === "token") {
      const step = kind === "google" ? exchangeGoogle(result) : exchangeApple(result);
      return signInWith(step, kind === "google" ? googleSignInErrorOf : signInErrorOf);
    }
    const notice: AuthNotice | null =
      result.kind === "cancelled" ? null : result.kind === "unavailable" ? unavailable : kind === "google" ? "googleFailed" : "appleFailed";
    set({ signingIn: null, notice });
  }

  async function requestEmailCode(request: CodeRequest): Promise<boolean> {
    if (!begin("sendCode")) return false;
    try {
      if (request.purpose === "signup") {
        const binding = options.rider.account();
        const read = binding === null ? null : await binding.read();
        if (read === null || !read.ok) {
          set({ signingIn: null, notice: "bindingWrite" });
          return false;
        }
        if (read.value !== null && read.value !== undefined) {
          set({ status: "bindingConflict", signingIn: null });
          return false;
        }
      }
      const notice = await onThrowaway(throwaway(".mail"), limits, (signIn) => requestCode(signIn, request));
      set({ signingIn: null, notice });
      return notice === null;
    } catch {
      set({ signingIn: null, notice: "emailUnavailable" });
      return false;
    }
  }

  async function confirmEmailCode(request: CodeConfirmation): Promise<boolean> {
    if (!begin("verifyCode")) return false;
    try {
      const result = await onThrowaway(throwaway(".confirmation"), limits, (signIn) =>
        confirmCode(signIn, request, controller.signal),
      );
      if (result.kind !== "verified") {
        set({ signingIn: null, notice: result.reason });
        return result.kind === "consumed";
      }
      const email = request.email.trim();
      await signInWith(
        (client) => client.auth.signInWithPassword({ email, password: request.password }),
        signInErrorOf,
        result.id,
      );
      return true;
    } catch {
      set({ signingIn: null, notice: "unavailable" });
      return false;
    }
  }

  async function changePassword(currentPassword: string, next: string, confirmation: string): Promise<void> {
    const epoch = current;
    const user = epoch?.user;
    if (!epoch || epoch.phase !== "bound" || !user || user.email === null || !user.hasPassword) return;
    if (snapshot.passwordChange.kind === "saving") return;
    const show = (change: PasswordChange) => {
      if (live(epoch, "bound")) set({ passwordChange: change });
    };
    if (next.length < MIN_PASSWORD_LENGTH) return show({ kind: "failed", reason: "tooShort" });
    if (next !== confirmation) return show({ kind: "failed", reason: "mismatch" });
    show({ kind: "saving" });
    if (epoch.passwordSave !== null) {
      const previous = await settleWithin(epoch.passwordSave, signInMs, timers);
      if (previous === TIMED_OUT) return show({ kind: "failed", reason: "unconfirmed" });
    }
    const email = user.email;
    const reauth = await onThrowaway(throwaway(".verify"), limits, (signIn) =>
      signIn<AuthAnswer>((client) => client.auth.signInWithPassword({ email, password: currentPassword })),
    );
    if (reauth === TIMED_OUT) return show({ kind: "failed", reason: "offline" });
    if (reauth.error) return show({ kind: "failed", reason: reauthErrorOf(reauth.error) });
    if (riderAccountOf(fieldOf(reauth.data, "user"))?.id !== user.id) return show({ kind: "failed", reason: "unconfirmed" });
    if (!live(epoch, "bound")) return;
    await epoch.client.auth.stopAutoRefresh().catch(() => undefined);
    const save: Promise<AuthAnswer> = epoch.client.auth
      .updateUser({ password: next })
      .catch((error: unknown): AuthAnswer => ({ data: { user: null }, error }));
    const tracked = save.finally(() => {
      if (epoch.passwordSave === tracked) {
        epoch.passwordSave = null;
        runTicker();
      }
    });
    epoch.passwordSave = tracked;
    const saved = await settleWithin(save, signInMs, timers);
    if (saved === TIMED_OUT) return show({ kind: "failed", reason: "unconfirmed" });
    if (saved.error) return show({ kind: "failed", reason: updatePasswordErrorOf(saved.error) });
    show({ kind: "saved" });
  }

  async function deleteAccount(method: DeletionMethod): Promise<void> {
    const epoch = current;
    const account = epoch?.user;
    if (!epoch || epoch.phase !== "bound" || !account || snapshot.signingOut || epoch.passwordSave !== null) return;
    epoch.phase = "deleting";
    set({ accountDeletion: { kind: "deleting" }, notice: null });
    await epoch.client.auth.stopAutoRefresh().catch(() => undefined);
    let result: Awaited<ReturnType<typeof deleteAccountWith>>;
    try {
      result = await onThrowaway(throwaway(".delete"), limits, (signIn, client) =>
        deleteAccountWith(
          {
            session: epoch.client,
            client,
            signIn,
            account,
            google: options.google,
            apple: options.apple,
            signal: controller.signal,
            requestTimeoutMs: signInMs,
            deleteTimeoutMs: DELETE_CALL_MS,
            retryWaitMs,
            timers,
          },
          method,
        ),
      );
    } catch (error) {
      log(`account deletion failed: ${errorName(error)}`);
      result = { kind: "failed", reason: "unconfirmed" };
    }
    if (!live(epoch, "deleting")) return;
    if (result.kind === "deleted") {
      epoch.phase = "bound";
      return endEpoch(epoch, "deleted");
    }
    if (epoch.lost) {
      epoch.phase = "bound";
      return endEpoch(epoch, "expired");
    }
    epoch.phase = "bound";
    const deletion: AccountDeletion = result.kind === "failed" ? result : IDLE;
    set({ accountDeletion: deletion });
    runTicker();
  }

  function boundSession(): BoundSession | null {
    const epoch = current;
    if (epoch === null || epoch.phase !== "bound" || epoch.user === null) return null;
    epoch.bound ??= Object.freeze({
      accountId: epoch.user.id,
      client: epoch.client,
      isCurrent: () => current === epoch && epoch.phase === "bound",
    });
    return epoch.bound;
  }

  return {
    getSnapshot: () => snapshot,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    boundSession,
    start() {
      started ??= start();
      return started;
    },
    async signIn(email, password) {
      const trimmed = email.trim();
      if (trimmed === "" || password === "" || !begin("password")) return;
      await signInWith((client) => client.auth.signInWithPassword({ email: trimmed, password }), signInErrorOf);
    },
    signInWithGoogle: () => signInWithProvider("google"),
    signInWithApple: () => signInWithProvider("apple"),
    requestEmailCode,
    confirmEmailCode,
    clearSignInNotice() {
      if (snapshot.signingIn === null && SIGNED_OUT_STATES.has(snapshot.status) && snapshot.notice !== null) {
        set({ notice: null });
      }
    },
    async signOut() {
      const epoch = current;
      if (epoch === null || epoch.phase !== "bound" || snapshot.signingOut) return;
      set({ signingOut: true, notice: null });
      await endEpoch(epoch, "signOut");
    },
    changePassword,
    clearPasswordChange() {
      if (snapshot.passwordChange.kind !== "saving" && snapshot.passwordChange.kind !== "idle") set({ passwordChange: IDLE });
    },
    passwordChange: () => snapshot.passwordChange,
    accountDeletion: () => snapshot.accountDeletion,
    deleteAccount,
    clearAccountDeletion() {
      if (snapshot.accountDeletion.kind === "failed") set({ accountDeletion: IDLE });
    },
    async dispose() {
      if (disposed) return;
      disposed = true;
      controller.abort();
      await pointer.close();
      for (const unsubscribe of subscriptions.splice(0)) unsubscribe();
      if (current !== null) retire(current, current.committed);
      listeners.clear();
    },
  };
}

