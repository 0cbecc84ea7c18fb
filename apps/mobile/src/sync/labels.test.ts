// @vitest-environment node
import { describe, expect, it } from "vitest";

import { en } from "../strings/en";
import { cloudLabel, cloudNotice, offersCloudRetry } from "./labels";
import type { LocalOnlyContext } from "./plan";
import { FTP_RECORD, localRide, rideId, VERSION } from "./testing";
import type { RideSyncSnapshot } from "./types";
import { guardedRemote } from "./wiring";
import { scriptedRemote } from "./testing";

const context: LocalOnlyContext = {
  isUploadableVersion: (id) => id === VERSION,
  ftpRecords: [FTP_RECORD],
};
const base: RideSyncSnapshot = {
  consent: "affirmed",
  consentCheck: "done",
  holdGate: false,
  declined: false,
  pending: null,
  document: "ready",
  entries: new Map(),
  absent: new Set(),
  lastFailure: null,
  running: false,
  choice: "idle",
};
const synced = new Map([
  [rideId(1), { rideId: rideId(1), state: "synced" as const, at: "2026-01-01T00:00:00Z" }],
]);
const quarantined = new Map([
  [
    rideId(1),
    {
      rideId: rideId(1),
      state: "quarantined" as const,
      reason: "rejected" as const,
      at: "2026-01-01T00:00:00Z",
    },
  ],
]);

describe("cloud labels", () => {
  it.each<
    [string, Partial<RideSyncSnapshot> | null, Parameters<typeof localRide>[1], string | null]
  >([
    ["no queue", null, {}, null],
    ["a document still loading", { document: "loading" }, {}, null],
    ["a synced ride", { entries: synced }, {}, "In the cloud"],
    [
      "a quarantined ride",
      { entries: quarantined },
      {},
      "Only on this device · couldn't be uploaded to the cloud",
    ],
    ["a ride waiting to upload", {}, {}, "Waiting to upload"],
    [
      "a ride without power",
      {},
      { averagePowerWatts: null },
      "Only on this device · no power, not uploaded to the cloud",
    ],
    ["a pending affirmation", { consent: "none", pending: "affirmed" }, {}, "Waiting to upload"],
    ["a pending withdrawal", { pending: "withdrawn" }, {}, null],
    [
      "a pending withdrawal of a ride known to stay local",
      { pending: "withdrawn", absent: new Set([rideId(1)]) },
      {},
      "Only on this device",
    ],
    ["an unchecked consent", { consent: "unknown" }, {}, null],
    ["no consent", { consent: "none" }, {}, "Only on this device"],
    ["a declined rider", { declined: true }, {}, null],
    [
      "a declined rider's absent ride",
      { declined: true, absent: new Set([rideId(1)]) },
      {},
      "Only on this device",
    ],
  ])("%s", (_, patch, ride, label) => {
    const snapshot = patch === null ? null : { ...base, ...patch };
    expect(cloudLabel(localRide(1, ride), snapshot, context, en.cloud)).toBe(label);
  });

  it("tells an unreadable document", () => {
    expect(cloudNotice({ ...base, document: "unreadable" }, en.cloud)).toBe(en.cloud.unreadable);
    expect(cloudNotice(base, en.cloud)).toBeNull();
  });

  it.each<[string, Partial<RideSyncSnapshot>, Parameters<typeof localRide>[1], boolean]>([
    ["a transient failure with a ride to upload", { lastFailure: "transient" }, {}, true],
    ["no failure", {}, {}, false],
    ["a session failure", { lastFailure: "session" }, {}, false],
    ["only a local-only ride", { lastFailure: "transient" }, { averagePowerWatts: null }, false],
    ["every ride synced", { lastFailure: "transient", entries: synced }, {}, false],
    [
      "a failed first check",
      { lastFailure: "transient", consent: "unknown", consentCheck: "failed" },
      {},
      true,
    ],
    ["a pending withdrawal", { lastFailure: "transient", pending: "withdrawn" }, {}, false],
  ])("offers a retry: %s", (_, patch, ride, offered) => {
    expect(offersCloudRetry([localRide(1, ride)], { ...base, ...patch }, context)).toBe(offered);
  });
});

describe("the guarded remote", () => {
  it("answers session without calling once the session ended, but still settles", async () => {
    const cloud = scriptedRemote();
    let current = true;
    const remote = guardedRemote(cloud.remote, () => current);
    expect((await remote.readConsent()).ok).toBe(true);
    current = false;
    expect(await remote.insertRide({ id: rideId(1) })).toEqual({ ok: false, failure: "session" });
    expect(await remote.settled(10)).toBe(true);
    expect(cloud.calls.map(([op]) => op)).toEqual(["readConsent", "settled"]);
  });
});
