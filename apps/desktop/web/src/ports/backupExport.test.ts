// @vitest-environment node
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { sha256Bytes } from "@corvanta/domain";
import { downloadBackup, readBackup } from "@corvanta/mobile/sync";
import { ACCOUNT, cloudRow, fitBytes, rideId, ridesTable } from "@corvanta/mobile/sync/testing";
import { describeWith, harness, startHostRig } from "@corvanta/test-support";
import { expect, it } from "vitest";

import { createBackupShare } from "./backups";

describeWith("exporting a backup through the host", harness(), () => {
  it("saves the verified FIT where the save dialog answers, byte for byte", async () => {
    const dir = mkdtempSync(join(tmpdir(), "corvanta-saves-"));
    const rig = await startHostRig({ args: ["--save-dialog-dir", dir] });
    try {
      const fit = fitBytes(3600);
      const row = cloudRow(1, "2026-01-01T00:00:00Z", {
        file_byte_count: fit.length,
        file_sha256: sha256Bytes(fit),
      });
      const backup = readBackup(row, ACCOUNT);
      if (!backup.ok) throw new Error(backup.failure.message);
      const files = new Map([[`${ACCOUNT}/${rideId(1)}.fit`, fit]]);
      const session = {
        accountId: ACCOUNT,
        client: ridesTable([row], files).client,
        isCurrent: () => true,
      };
      const bytes = await downloadBackup(session, backup.value, new AbortController().signal);
      if (!bytes.ok) throw new Error(bytes.failure.message);
      await createBackupShare(rig.invoke).shareBackup(
        backup.value,
        bytes.value,
        undefined,
        () => true,
      );
      expect(new Uint8Array(readFileSync(join(dir, `${rideId(1)}.fit`)))).toEqual(fit);
    } finally {
      await rig.stop();
    }
  });
});
