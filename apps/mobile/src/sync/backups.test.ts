// @vitest-environment node
import { sha256Bytes } from "@corvanta/domain";
import { describe, expect, it } from "vitest";

import type { BoundSession } from "../auth";
import type { BackendClient } from "../backend";
import { downloadBackup, listBackups, readBackup, type BackupRide } from "./backups";
import { ACCOUNT, cloudRow, fitBytes, rideId, ridesTable } from "./testing";

const OTHER = "0b7d3c1e-1111-4aaa-8bbb-000000000009";
const VERSION = "01900000-0000-7000-8000-0000000000c1";

const sessionOver = (client: BackendClient, current = () => true): BoundSession => ({
  accountId: ACCOUNT,
  client,
  isCurrent: current,
});
const live = () => new AbortController().signal;

describe("the backups pages", () => {
  const starts = Array.from({ length: 45 }, (_, i) =>
    new Date(Date.UTC(2026, 0, 1) + Math.floor(i / 3) * 3_600_000)
      .toISOString()
      .replace("Z", "+00:00"),
  );
  const rows = [
    ...starts.map((start, i) => cloudRow(i, start)),
    cloudRow(99, starts[0]!, { rider_id: OTHER, ftp_records: { watts: 250, rider_id: OTHER } }),
  ];

  it("pages 20, 20 and 5 strictly by start then id, newest first", async () => {
    const { client, queries } = ridesTable(rows);
    const session = sessionOver(client);
    const seen: BackupRide[] = [];
    const pages: [number, boolean][] = [];
    let before: BackupRide | null = null;
    do {
      const page = await listBackups(session, before, live());
      if (!page.ok) throw new Error(page.failure.message);
      pages.push([page.value.rides.length, page.value.more]);
      seen.push(...page.value.rides);
      before = page.value.more ? page.value.rides.at(-1)! : null;
    } while (before);
    expect(pages).toEqual([
      [20, true],
      [20, true],
      [5, false],
    ]);
    const expected = [...rows.slice(0, 45)]
      .sort((a, b) => Date.parse(b.started_at) - Date.parse(a.started_at) || (b.id < a.id ? -1 : 1))
      .map((r) => r.id);
    expect(seen.map((r) => r.id)).toEqual(expected);
    expect(queries[1]).toContainEqual([
      "or",
      `started_at.lt.${seen[19]!.started},and(started_at.eq.${seen[19]!.started},id.lt.${seen[19]!.id})`,
    ]);
    expect(queries[0]).toEqual([
      ["from", "rides"],
      [
        "select",
        "id,rider_id,workout_version_id,rider_workout_id,started_at,active_seconds,outcome,average_watts,normalized_watts,tss,file_byte_count,file_sha256,ftp_records!inner(watts,rider_id)",
      ],
      ["eq", "rider_id", ACCOUNT],
      ["order", "started_at", { ascending: false }],
      ["order", "id", { ascending: false }],
      ["limit", 21],
    ]);
    expect(seen[0]).toEqual({
      id: expected[0],
      owner: ACCOUNT,
      version: VERSION,
      started: seen[0]!.started,
      active: 3600,
      watts: 250,
      completed: true,
      power: 180.4,
      normalized: 195,
      tss: 61.2,
      bytes: 100,
      digest: "b".repeat(64),
    });
  });

  it.each<[string, Record<string, unknown>, string]>([
    ["both version ids", { rider_workout_id: VERSION }, "Invalid account backup"],
    ["neither version id", { workout_version_id: null }, "Invalid account backup"],
    [
      "another owner's FTP record",
      { ftp_records: { watts: 250, rider_id: OTHER } },
      "Invalid account backup",
    ],
    ["a start without a zone", { started_at: "2026-01-01T00:00:00" }, "Invalid account backup"],
    ["a negative TSS", { tss: -1 }, "Invalid backup metric"],
    ["an empty file", { file_byte_count: 0 }, "Invalid account backup"],
    ["an unknown outcome", { outcome: "abandoned" }, "Invalid account backup"],
  ])("fails the whole page on a row with %s", async (_, patch, message) => {
    const table = [cloudRow(1, "2026-01-01T00:00:00Z"), cloudRow(2, "2026-01-02T00:00:00Z", patch)];
    const page = await listBackups(sessionOver(ridesTable(table).client), null, live());
    expect(!page.ok && page.failure.message).toBe(message);
  });

  it("fails a page with a repeated ride", async () => {
    const table = [cloudRow(1, "2026-01-01T00:00:00Z"), cloudRow(1, "2026-01-01T00:00:00Z")];
    const page = await listBackups(sessionOver(ridesTable(table).client), null, live());
    expect(!page.ok && page.failure.message).toBe("Repeated backup");
  });

  it.each<[string, () => Parameters<typeof listBackups>, string]>([
    [
      "an aborted request",
      () => {
        const c = new AbortController();
        c.abort();
        return [sessionOver(ridesTable([]).client), null, c.signal];
      },
      "Backup request expired",
    ],
    [
      "an ended session",
      () => [sessionOver(ridesTable([]).client, () => false), null, live()],
      "Backup request expired",
    ],
    [
      "a cursor of another account",
      () => {
        const r = readBackup(cloudRow(1, "2026-01-01T00:00:00Z"), ACCOUNT);
        return [
          sessionOver(ridesTable([]).client),
          r.ok ? { ...r.value, owner: OTHER } : null,
          live(),
        ];
      },
      "Invalid backup cursor",
    ],
    [
      "a cursor whose start would change the filter",
      () => {
        const r = readBackup(cloudRow(1, "2026-01-01T00:00:00Z"), ACCOUNT);
        return [
          sessionOver(ridesTable([]).client),
          r.ok ? { ...r.value, started: "2026-01-01T00:00:00Z),id.gt.(0" } : null,
          live(),
        ];
      },
      "Invalid backup cursor",
    ],
  ])("refuses %s", async (_, args, message) => {
    const page = await listBackups(...args());
    expect(!page.ok && page.failure.message).toBe(message);
  });
});

describe("exporting a backup", () => {
  const fit = fitBytes();
  const good = { bytes: fit.length, digest: sha256Bytes(fit) };

  it.each<[string, Partial<BackupRide>, Uint8Array | null, string | null]>([
    ["a verified file", {}, fit, null],
    ["a file of another size", { bytes: fit.length + 1 }, fit, "Backup unavailable"],
    [
      "a file with another digest",
      { digest: "c".repeat(64) },
      fit,
      "Backup integrity check failed",
    ],
    [
      "bytes that are no FIT file",
      {},
      new Uint8Array(fit.length).fill(7),
      "Backup integrity check failed",
    ],
    ["no stored object", {}, null, "Backup unavailable"],
    ["a backup of another account", { owner: OTHER }, fit, "Invalid backup owner"],
  ])("%s", async (_, patch, stored, message) => {
    const read = readBackup(cloudRow(1, "2026-01-01T00:00:00Z"), ACCOUNT);
    if (!read.ok) throw new Error("row");
    const backup = { ...read.value, ...good, ...patch };
    const files = new Map<string, Uint8Array>();
    if (stored) files.set(`${ACCOUNT}/${rideId(1)}.fit`, stored);
    const result = await downloadBackup(sessionOver(ridesTable([], files).client), backup, live());
    if (message === null) expect(result).toEqual({ ok: true, value: fit });
    else expect(!result.ok && result.failure.message).toBe(message);
  });
});
