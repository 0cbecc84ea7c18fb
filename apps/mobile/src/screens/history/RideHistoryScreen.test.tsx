import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { en } from "../../strings/en";
import { setInterfaceLocaleProvider } from "../../strings/index";
import { localRide, rideIdOf, versionIdOf } from "../testing";
import type { RideSyncSnapshot } from "../../sync/types";
import { RideHistoryScreen, type RideHistoryScreenProps } from "./RideHistoryScreen";
import { newestFirst } from "./view";

beforeAll(() => setInterfaceLocaleProvider(() => "en"));
afterEach(cleanup);

const rides = newestFirst([
  localRide({
    rideId: rideIdOf(1),
    startedAt: "2026-11-30T12:00:00.000Z",
    workoutVersionId: versionIdOf(2),
  }),
  localRide({ rideId: rideIdOf(2), startedAt: "2026-12-05T12:00:00.000Z" }),
  localRide({ rideId: rideIdOf(3), startedAt: "2026-12-05T12:00:00.000Z" }),
]);

/** A ready sync of a rider who declined the cloud: no labels but the synced ones. */
const SNAPSHOT: RideSyncSnapshot = {
  consent: "affirmed",
  consentCheck: "done",
  holdGate: false,
  declined: true,
  pending: null,
  document: "ready",
  entries: new Map(),
  absent: new Set(),
  lastFailure: null,
  running: false,
  choice: "idle",
};

const props = (change: Partial<RideHistoryScreenProps> = {}): RideHistoryScreenProps => ({
  load: { kind: "ready", rides, cleanupPending: false },
  workoutName: (id) => (id === versionIdOf(1) ? "Sweet spot" : null),
  sync: {
    ...SNAPSHOT,
    entries: new Map([
      [rideIdOf(3), { rideId: rideIdOf(3), state: "synced", at: rides[0]!.endedAt }],
    ]),
  },
  cloudContext: { isUploadableVersion: () => true, ftpRecords: [] },
  onCloudRetry: vi.fn(),
  timeZone: "UTC",
  onRetry: vi.fn(),
  onLibrary: vi.fn(),
  onOpen: vi.fn(),
  ...change,
});

describe("ride history screen", () => {
  it("groups by month, lists same-instant rides by id and opens a row", () => {
    const shown = props();
    render(<RideHistoryScreen {...shown} />);
    expect(screen.getAllByRole("heading", { level: 2 }).map((h) => h.textContent)).toEqual([
      "December 2026",
      "November 2026",
    ]);
    const rows = screen
      .getAllByRole("button")
      .filter((b) => b.getAttribute("aria-label")?.includes("active time"));
    expect(rows.map((r) => r.getAttribute("aria-label"))).toEqual([
      `${en.history.row("Sweet spot", "Sat 05 December 2026, 12:00 PM", "Completed", "1:00:00")}, In the cloud`,
      en.history.row("Sweet spot", "Sat 05 December 2026, 12:00 PM", "Completed", "1:00:00"),
      en.history.row("Free ride", "Mon 30 November 2026, 12:00 PM", "Completed", "1:00:00"),
    ]);
    fireEvent.click(rows[0]!);
    expect(shown.onOpen).toHaveBeenCalledWith(rideIdOf(3));
    expect(screen.getByText(en.home.rides(3))).toBeTruthy();
  });

  it.each<[string, Partial<RideHistoryScreenProps>, string]>([
    ["loading", { load: null }, en.history.loading],
    ["names still loading", { workoutName: () => undefined }, en.history.loading],
    ["unreadable", { load: { kind: "unreadable" } }, en.history.unreadable],
    [
      "an unreadable cloud state",
      { sync: { ...SNAPSHOT, document: "unreadable" } },
      en.cloud.unreadable,
    ],
    [
      "empty with cleanup pending",
      { load: { kind: "ready", rides: [], cleanupPending: true } },
      en.history.cleanupPending,
    ],
  ])("shows %s", (_, change, text) => {
    render(<RideHistoryScreen {...props(change)} />);
    expect(screen.getByText(text)).toBeTruthy();
  });
});
