// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { RideListing } from "../../finalizer/index";
import { getStrings } from "../../strings/index";
import { localRide, rideIdOf } from "../testing";
import { historyCalendar, historyRowView, loadRideHistory, monthHeader, newestFirst } from "./view";

const at = (startedAt: string, n: number) => localRide({ startedAt, rideId: rideIdOf(n) });

describe("ride history", () => {
  it("orders by start, newest first, and same-instant rides by id descending", () => {
    const rides = [
      at("2026-11-02T08:00:00.000Z", 1),
      at("2026-12-01T08:00:00.000Z", 2),
      at("2026-12-01T08:00:00.000Z", 10),
      at("2026-12-01T08:00:00.000Z", 3),
    ];
    expect(newestFirst(rides).map((r) => r.rideId)).toEqual([10, 3, 2, 1].map(rideIdOf));
    expect(rides[0]!.rideId).toBe(rideIdOf(1));
  });

  it.each<[string, () => Promise<RideListing>, unknown]>([
    [
      "a listing",
      async () => ({
        ok: true,
        value: {
          rides: [at("2026-01-01T00:00:00.000Z", 1), at("2026-02-01T00:00:00.000Z", 2)],
          cleanupPending: true,
        },
      }),
      { kind: "ready", cleanupPending: true, ids: [rideIdOf(2), rideIdOf(1)] },
    ],
    [
      "a store failure",
      async () => ({ ok: false, failure: { kind: "corrupt", path: "rides" } }) as RideListing,
      { kind: "unreadable" },
    ],
    ["a rejection", () => Promise.reject(new Error("gone")), { kind: "unreadable" }],
  ])("loads %s", async (_, listRides, expected) => {
    const loaded = await loadRideHistory(listRides);
    expect(
      loaded.kind === "ready"
        ? {
            kind: loaded.kind,
            cleanupPending: loaded.cleanupPending,
            ids: loaded.rides.map((r) => r.rideId),
          }
        : loaded,
    ).toEqual(expected);
  });

  it.each([
    ["en", "UTC", { month: "December 2026", day: "07", weekday: "Mon", time: "11:05 PM" }],
    [
      "en",
      "Pacific/Auckland",
      { month: "December 2026", day: "08", weekday: "Tue", time: "12:05 PM" },
    ],
    ["es-MX", "UTC", { month: "diciembre de 2026", day: "07", weekday: "lun" }],
  ] as const)("calendar in %s, %s", (locale, zone, expected) => {
    expect(historyCalendar(locale, zone)(Date.parse("2026-12-07T23:05:00Z"))).toMatchObject(
      expected,
    );
  });

  it("labels a row with title, start, outcome and active time", () => {
    const en = getStrings("en");
    const row = historyRowView(
      localRide({ outcome: "ended_early", completionRatio: 0.5, activeSeconds: 1805 }),
      en,
      null,
      historyCalendar("en", "UTC"),
    );
    expect(row).toMatchObject({
      title: "Free ride",
      outcome: "Ended early",
      activeTime: "30:05",
      completed: false,
    });
    expect(row.accessibilityLabel).toBe(
      en.history.row("Free ride", "Sun 27 December 2026, 10:00 AM", "Ended early", "30:05"),
    );
  });

  it("upper-cases a month header's first letter", () => {
    expect([monthHeader("diciembre de 2026"), monthHeader("")]).toEqual(["Diciembre de 2026", ""]);
  });
});
