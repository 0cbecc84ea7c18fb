import { act, cleanup, render, screen, fireEvent } from "@testing-library/react";
import { memoryLocalStore } from "@corvanta/test-support";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { BoundSession } from "../../auth";
import { getRiderStoreState, initRiderStore, setManualFtp } from "../../rider/store";
import type { LocalRide } from "../../rider/schemas";
import { en } from "../../strings/en";
import { setInterfaceLocaleProvider } from "../../strings/index";
import { connectAccountBackups } from "../../sync/AccountBackups";
import { setRideSyncQueue } from "../../sync/facade";
import { ACCOUNT, localRide, rideId, syncRig, VERSION, type SyncRig } from "../../sync/testing";
import { HistoryScreen } from "./HistoryScreen";

const c = en.cloud;
let session: BoundSession | null = null;

beforeAll(async () => {
  setInterfaceLocaleProvider(() => "en");
  await initRiderStore(memoryLocalStore().deps);
  await setManualFtp(250);
  connectAccountBackups({
    boundSession: () => session,
    subscribeSession: () => () => undefined,
    shareBackup: async () => undefined,
  });
});
afterEach(() => {
  cleanup();
  setRideSyncQueue(null);
  session = null;
});
afterAll(() => setInterfaceLocaleProvider(() => "es-MX"));

/** The rider's rides on the rider store's FTP record: one to upload, one without power. */
function ridesOfRider(): LocalRide[] {
  const state = getRiderStoreState();
  if (state.kind !== "ready") throw new Error(state.kind);
  const ftpRecordId = state.ftpRecords[0]!.id;
  return [localRide(2, { ftpRecordId }), localRide(1, { ftpRecordId, averagePowerWatts: null })];
}

async function installedQueue(rides: LocalRide[]): Promise<SyncRig> {
  const state = getRiderStoreState();
  const rig = await syncRig({
    ftpRecords: () => (state.kind === "ready" ? state.ftpRecords : []),
  });
  rig.rides = rides;
  setRideSyncQueue({ partitionId: rig.partition.partitionId, queue: rig.queue });
  return rig;
}

async function show(rides: LocalRide[]) {
  await act(async () =>
    render(
      <HistoryScreen
        workoutName={() => "Sweet spot"}
        isUploadableVersion={(id) => id === VERSION}
        finalizer={() => ({
          listRides: async () => ({ ok: true, value: { rides, cleanupPending: false } }),
        })}
        onLibrary={() => undefined}
        onOpen={() => undefined}
        timeZone="UTC"
      />,
    ),
  );
}

const rowLabels = () =>
  screen
    .getAllByRole("button")
    .map((b) => b.getAttribute("aria-label") ?? "")
    .filter((label) => label.includes("active time"));

/** A gate the test opens. */
function gate() {
  let open!: () => void;
  const opened = new Promise<void>((resolve) => (open = resolve));
  return { opened, open };
}

describe("history's cloud state", () => {
  it("labels each row, offers a retry after a failed upload and follows it to the cloud", async () => {
    const rides = ridesOfRider();
    const rig = await installedQueue(rides);
    rig.cloud.on("insertRide", async () => ({ ok: false, failure: "transient" }) as const);
    rig.queue.trigger("binding");
    await act(async () => {
      await rig.time.settle();
      await rig.queue.whenIdle();
    });
    await show(rides);
    const [upload, noPower] = rowLabels();
    expect(upload).toMatch(new RegExp(`, ${c.label.pending}$`));
    expect(noPower).toMatch(new RegExp(`, ${c.localOnly(c.localReason["no-power"])}$`));
    expect(screen.getByText(c.retryHint)).toBeTruthy();

    const insert = gate();
    rig.cloud.on("insertRide", async (row) => {
      await insert.opened;
      rig.cloud.rides.set(row.id, { ...row });
      return { ok: true, value: "inserted" } as const;
    });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: c.retryLabel })));
    await act(() => rig.time.settle());
    const running = screen.getByRole("button", { name: c.uploading });
    expect(running.getAttribute("aria-disabled")).toBe("true");

    insert.open();
    await act(async () => {
      await rig.time.settle();
      await rig.queue.whenIdle();
    });
    expect(rig.cloud.rides.has(rideId(2))).toBe(true);
    expect(rowLabels()[0]).toMatch(new RegExp(`, ${c.label.synced}$`));
    expect(screen.queryByText(c.retryHint)).toBeNull();
  });

  it("shows no cloud label and no retry without a queue", async () => {
    await show(ridesOfRider());
    expect(rowLabels()).toHaveLength(2);
    for (const label of rowLabels()) expect(label).toMatch(/, active time 1:00:00$/);
    expect(screen.queryByText(c.retryHint)).toBeNull();
  });

  it.each([
    ["the list", () => ridesOfRider()],
    ["no rides", () => []],
  ])("offers the backups beside the title with %s while signed in", async (_, rides) => {
    session = { accountId: ACCOUNT, client: null as never, isCurrent: () => true };
    await show(rides());
    expect(screen.getByRole("heading", { level: 1, name: en.history.title })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Backups" })).toBeTruthy();
  });
});
