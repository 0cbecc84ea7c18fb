import { bytesToBase64 } from "@corvanta/domain";
import { CANCELLED, defaultInvoke, type Invoke } from "./invoke";

export interface BackupIdentity {
  readonly id: string;
  readonly digest: string;
}

// Saving a FIT backup through the native dialog; a dismissed dialog resolves quietly.
export function createBackupShare(invoke: Invoke = defaultInvoke) {
  return {
    async shareBackup(
      backup: BackupIdentity,
      bytes: Uint8Array,
      _unused: unknown,
      isCurrent: () => boolean,
    ): Promise<void> {
      if (!isCurrent()) return;
      try {
        await invoke("save_backup_fit", {
          id: backup.id,
          digest: backup.digest,
          body: bytesToBase64(bytes),
        });
      } catch (reason) {
        if (reason !== CANCELLED) throw reason;
      }
    },
    clearBackupShare: (): boolean => true,
  };
}

export const { shareBackup, clearBackupShare } = createBackupShare();
