import {
  createUuidV7,
  riderProfileParser,
  type FtpRecord,
  type InterfaceLocale,
  type RiderProfile,
  type UnitSystem,
} from "@corvanta/domain";
import { ACCOUNT_ID } from "../storage/envelope";
import { failed, okValue, type StoreFailure, type StoreResult } from "../storage/failures";
import { openLocalStore } from "../storage/open";
import type { LocalStoreDependencies } from "../storage/ports";
import { quarantineDocument } from "../storage/quarantine";
import { ROOT_DOCUMENT } from "../storage/layout";
import { notifyCurrentFtpChanged, setCurrentFtpProvider, type CurrentFtp } from "./currentFtp";
import { classifyFtp } from "./ftp";
import type { Partition } from "./partition";

export type RiderStoreState =
  | { readonly kind: "loading" }
  | {
      readonly kind: "ready";
      readonly partition: Partition;
      readonly profile: RiderProfile | null;
      readonly ftpRecords: readonly FtpRecord[];
      readonly currentFtp: FtpRecord | null;
      readonly recordingPending: boolean;
    }
  | {
      readonly kind: "failed";
      readonly failure: StoreFailure;
      readonly partitionId: string | null;
    };

type Ready = Extract<RiderStoreState, { kind: "ready" }>;

// Where the rider store hands the interface locale (the strings module provides both functions).
export interface InterfaceLocalePort {
  setInterfaceLocaleProvider(provider: () => InterfaceLocale): void;
  notifyInterfaceLocaleChanged(): void;
}

export interface ProfilePatch {
  readonly currentFtpRecordId?: string | null;
  readonly unitSystem?: UnitSystem;
  readonly interfaceLocale?: InterfaceLocale;
  readonly displayName?: string | null;
}

const PARTITION_PATH = /^partitions\/([^/]+)\//;

function partitionOfFailure(failure: StoreFailure): string | null {
  const path = "path" in failure ? failure.path : "";
  const id = PARTITION_PATH.exec(path)?.[1];
  return id !== undefined && ACCOUNT_ID.test(id) ? id : null;
}

function currentFtpOf(
  profile: RiderProfile | null,
  records: readonly FtpRecord[],
): FtpRecord | null {
  if (profile === null || profile.currentFtpRecordId === null) return null;
  return records.find((r) => r.id === profile.currentFtpRecordId) ?? null;
}

export function createRiderStore() {
  let state: RiderStoreState = { kind: "loading" };
  let deps: LocalStoreDependencies | null = null;
  let initial: Promise<RiderStoreState> | null = null;
  let loading: Promise<RiderStoreState> | null = null;
  let ftpEntryInFlight = false;
  let currentFtpValue: CurrentFtp | null = null;
  let localePort: InterfaceLocalePort | null = null;
  const listeners = new Set<() => void>();

  const localeOf = (): InterfaceLocale =>
    state.kind === "ready" ? (state.profile?.interfaceLocale ?? "es-MX") : "es-MX";

  function publish(next: RiderStoreState): RiderStoreState {
    state = next;
    const record = next.kind === "ready" ? next.currentFtp : null;
    if (record === null) currentFtpValue = null;
    else if (currentFtpValue?.ftpWatts !== record.watts || currentFtpValue.recordId !== record.id) {
      currentFtpValue = { ftpWatts: record.watts, recordId: record.id };
    }
    localePort?.setInterfaceLocaleProvider(localeOf);
    const ftp = currentFtpValue;
    setCurrentFtpProvider(() => ftp);
    for (const listener of [...listeners]) listener();
    localePort?.notifyInterfaceLocaleChanged();
    notifyCurrentFtpChanged();
    return next;
  }

  async function load(d: LocalStoreDependencies): Promise<RiderStoreState> {
    const opened = await openLocalStore(d);
    if (!opened.ok) {
      return publish({
        kind: "failed",
        failure: opened.failure,
        partitionId: partitionOfFailure(opened.failure),
      });
    }
    const partition = opened.partition;
    const fail = (failure: StoreFailure) =>
      publish({ kind: "failed", failure, partitionId: partition.partitionId });
    const profile = await partition.profile.read();
    if (!profile.ok) return fail(profile.failure);
    const records = await partition.ftpRecords.list();
    if (!records.ok) return fail(records.failure);
    const recording = await partition.recording.read();
    if (!recording.ok) return fail(recording.failure);
    return publish({
      kind: "ready",
      partition,
      profile: profile.value,
      ftpRecords: records.value,
      currentFtp: currentFtpOf(profile.value, records.value),
      recordingPending: recording.value !== null,
    });
  }

  function startLoad(d: LocalStoreDependencies): Promise<RiderStoreState> {
    const run = load(d).finally(() => {
      if (loading === run) loading = null;
    });
    loading = run;
    return run;
  }

  function reopen(): Promise<RiderStoreState> {
    if (deps === null) return Promise.resolve(state);
    if (loading !== null) return loading;
    publish({ kind: "loading" });
    return startLoad(deps);
  }

  async function saveProfile(patch: ProfilePatch): Promise<StoreResult<RiderProfile>> {
    if (state.kind !== "ready") return failed({ kind: "invalid-payload", document: "profile" });
    const ready: Ready = state;
    let base = ready.profile;
    for (let attempt = 0; attempt < 2; attempt += 1) {
      const next: Record<string, unknown> = {
        accountId: ready.partition.partitionId,
        currentFtpRecordId:
          patch.currentFtpRecordId !== undefined
            ? patch.currentFtpRecordId
            : (base?.currentFtpRecordId ?? null),
        unitSystem: patch.unitSystem ?? base?.unitSystem ?? "metric",
        interfaceLocale: patch.interfaceLocale ?? base?.interfaceLocale ?? "es-MX",
      };
      if (patch.displayName === undefined) {
        if (base?.displayName !== undefined) next.displayName = base.displayName;
      } else if (patch.displayName !== null && patch.displayName !== "") {
        next.displayName = patch.displayName;
      }
      next.profileRevision = (base?.profileRevision ?? 0) + 1;
      const parsed = riderProfileParser(next, "$");
      if (!parsed.ok) return failed({ kind: "invalid-payload", document: "profile" });
      const written = await ready.partition.profile.write(parsed.value);
      if (written.ok) {
        if (state.kind === "ready" && state.partition === ready.partition) {
          publish({
            ...state,
            profile: parsed.value,
            currentFtp: currentFtpOf(parsed.value, state.ftpRecords),
          });
        }
        return okValue(parsed.value);
      }
      if (written.failure.kind !== "conflict" || attempt === 1) return written;
      const reread = await ready.partition.profile.read();
      if (!reread.ok) {
        publish({
          kind: "failed",
          failure: reread.failure,
          partitionId: ready.partition.partitionId,
        });
        return reread;
      }
      base = reread.value;
    }
    return failed({ kind: "conflict", document: "profile" });
  }

  async function setManualFtp(watts: number): Promise<StoreResult<FtpRecord>> {
    if (state.kind !== "ready" || deps === null)
      return failed({ kind: "invalid-payload", document: "ftp-records" });
    if (ftpEntryInFlight) return failed({ kind: "conflict", document: "ftp-records" });
    const ready: Ready = state;
    if (classifyFtp(watts, ready.currentFtp?.watts ?? null).kind === "reject") {
      return failed({ kind: "invalid-payload", document: "ftp-records" });
    }
    const d = deps;
    ftpEntryInFlight = true;
    try {
      let record: FtpRecord;
      try {
        const now = d.clock.nowMs();
        record = {
          id: createUuidV7({ nowMs: () => now, randomBytes: (n) => d.random.randomBytes(n) }),
          riderId: ready.partition.partitionId,
          watts,
          recordedAt: new Date(now).toISOString(),
          source: "manual",
        };
      } catch {
        return failed({ kind: "invalid-payload", document: "ftp-records" });
      }
      const appended = await ready.partition.ftpRecords.append(record);
      if (!appended.ok) return appended;
      const records = await ready.partition.ftpRecords.list();
      if (!records.ok) {
        publish({
          kind: "failed",
          failure: records.failure,
          partitionId: ready.partition.partitionId,
        });
        return records;
      }
      if (state.kind === "ready") {
        publish({
          ...state,
          ftpRecords: records.value,
          currentFtp: currentFtpOf(state.profile, records.value),
        });
      }
      const saved = await saveProfile({ currentFtpRecordId: record.id });
      return saved.ok ? okValue(record) : saved;
    } finally {
      ftpEntryInFlight = false;
    }
  }

  async function wipeAndReopen(
    partition: Partition,
    again: () => Promise<RiderStoreState>,
  ): Promise<boolean> {
    const wiped = await partition.wipe({ pendingRecording: "discard" });
    if (!wiped.ok) return false;
    await again();
    return true;
  }

  return {
    initRiderStore(d: LocalStoreDependencies): Promise<RiderStoreState> {
      if (initial === null) {
        deps = d;
        initial = startLoad(d);
      }
      return initial;
    },
    getRiderStoreState: (): RiderStoreState => state,
    subscribeRiderStore(listener: () => void): () => void {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    connectInterfaceLocale(port: InterfaceLocalePort): void {
      localePort = port;
      port.setInterfaceLocaleProvider(localeOf);
    },
    reopenRiderStore: reopen,
    async quarantineAndReopen(document: string): Promise<RiderStoreState> {
      if (deps === null || state.kind !== "failed" || state.failure.kind !== "corrupt")
        return state;
      if (state.failure.document !== document) return state;
      if (state.partitionId === null && document !== ROOT_DOCUMENT) return state;
      const moved = await quarantineDocument(deps, state.partitionId, document);
      if (!moved.ok)
        return publish({ kind: "failed", failure: moved.failure, partitionId: state.partitionId });
      return reopen();
    },
    async eraseRiderData(): Promise<boolean> {
      if (state.kind !== "ready") return false;
      return wipeAndReopen(state.partition, reopen);
    },
    wipeAndReopen,
    saveProfile,
    setManualFtp,
  };
}

export type RiderStore = ReturnType<typeof createRiderStore>;

// Resolves the screen's read once the store is ready; a failed store gives the fallback, and a
// loading store or an unfocused screen keeps the placeholder.
export function readWhenReady<T>(
  state: RiderStoreState,
  focusCount: number,
  fallback: T,
  read: () => Promise<T>,
): Promise<T> {
  if (focusCount === 0 || state.kind === "loading") return new Promise<T>(() => undefined);
  if (state.kind === "failed") return Promise.resolve(fallback);
  return read();
}
