import { useSyncExternalStore } from "react";
import type { Partition } from "../rider/partition";
import type { VoiceCoach } from "../rider/schemas";
import { VOICE_COACH_NOTICE_VERSION, WELCOME_VERSION } from "./calls";

/** What the coach and its settings read of the partition's voice-coach document. */
export interface VoiceCoachNotice {
  readonly partitionId: string | null;
  readonly status: "none" | "loading" | "ready" | "failed";
  readonly noticeSeen: boolean;
  readonly welcome: boolean;
}

/** The voice-coach document of the open partition. */
export interface VoiceCoachDocumentStore {
  openVoiceCoachNotice(partition: Partition | null): Promise<void>;
  readVoiceCoachNotice(): Promise<void>;
  isVoiceCoachNoticeSeen(): boolean;
  /** Writes the conversation notice version; true once written. */
  acknowledgeVoiceCoachNotice(): Promise<boolean>;
  welcomeEnabled(): boolean;
  /** Turns the AI welcome on or off for the open partition only; true once written. */
  setWelcome(on: boolean, partitionId: string): Promise<boolean>;
  getVoiceCoachNotice(): VoiceCoachNotice;
  subscribeVoiceCoachNotice(listener: () => void): () => void;
}

const NONE: VoiceCoachNotice = Object.freeze({
  partitionId: null,
  status: "none",
  noticeSeen: false,
  welcome: false,
});

export function createVoiceCoachDocumentStore(): VoiceCoachDocumentStore {
  let snapshot = NONE;
  let generation = 0;
  let open: Partition | null = null;
  const listeners = new Set<() => void>();

  const publish = (next: VoiceCoachNotice) => {
    snapshot = Object.freeze(next);
    for (const listener of [...listeners]) listener();
  };
  const readyOf = (partitionId: string, document: VoiceCoach): VoiceCoachNotice => ({
    partitionId,
    status: "ready",
    noticeSeen: document.noticeVersion === VOICE_COACH_NOTICE_VERSION,
    welcome: document.welcomeVersion === WELCOME_VERSION,
  });

  async function read(partition: Partition, at: number): Promise<void> {
    const found = await partition.voiceCoach.read();
    if (at !== generation) return;
    publish(
      found.ok
        ? readyOf(partition.partitionId, found.value)
        : { ...NONE, partitionId: partition.partitionId, status: "failed" },
    );
  }

  async function update(change: (current: VoiceCoach) => VoiceCoach): Promise<boolean> {
    const partition = open;
    if (partition === null) return false;
    const at = generation;
    const written = await partition.voiceCoach.update(change, { bypassReserve: true });
    if (written.ok && at === generation) publish(readyOf(partition.partitionId, written.value));
    return written.ok;
  }

  return {
    openVoiceCoachNotice(partition) {
      generation += 1;
      open = partition;
      if (partition === null) {
        publish(NONE);
        return Promise.resolve();
      }
      publish({ ...NONE, partitionId: partition.partitionId, status: "loading" });
      return read(partition, generation);
    },
    readVoiceCoachNotice: () => (open === null ? Promise.resolve() : read(open, generation)),
    isVoiceCoachNoticeSeen: () => snapshot.noticeSeen,
    acknowledgeVoiceCoachNotice: () =>
      update((current) => ({ ...current, noticeVersion: VOICE_COACH_NOTICE_VERSION })),
    welcomeEnabled: () => snapshot.welcome,
    setWelcome(on, partitionId) {
      if (open?.partitionId !== partitionId) return Promise.resolve(false);
      return update((current) => ({ ...current, welcomeVersion: on ? WELCOME_VERSION : null }));
    },
    getVoiceCoachNotice: () => snapshot,
    subscribeVoiceCoachNotice(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/** The voice-coach document's snapshot, for React. */
export function useVoiceCoachDocument(store: VoiceCoachDocumentStore): VoiceCoachNotice {
  return useSyncExternalStore(store.subscribeVoiceCoachNotice, store.getVoiceCoachNotice);
}
