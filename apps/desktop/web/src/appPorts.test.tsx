import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { memoryLocalStore } from "@corvanta/test-support";
import { initRiderStore } from "../../../mobile/src/rider/store";
import { AuthGate } from "../../../mobile/src/shell/AuthGate";
import { AppPortsProvider } from "../../../mobile/src/shell/ports";
import { createTestPorts } from "../../../mobile/src/shell/testing";
import {
  notifyInterfaceLocaleChanged,
  setInterfaceLocaleProvider,
} from "../../../mobile/src/strings";
import { en } from "../../../mobile/src/strings/en";
import { setRideSyncQueue } from "../../../mobile/src/sync/facade";
import { syncRig, type SyncRig } from "../../../mobile/src/sync/testing";
import { facadeRideSync } from "./appPorts";

beforeAll(async () => {
  await initRiderStore(memoryLocalStore().deps);
});

beforeEach(() => {
  setInterfaceLocaleProvider(() => "en");
  notifyInterfaceLocaleChanged();
});

afterEach(() => {
  cleanup();
  setRideSyncQueue(null);
  setInterfaceLocaleProvider(() => "es-MX");
});

/** A queue over a cloud without consent, installed in the facade and bound like a fresh sign-in. */
async function boundQueue(): Promise<SyncRig> {
  const rig = await syncRig();
  rig.cloud.consent = "none";
  setRideSyncQueue({ partitionId: rig.partition.partitionId, queue: rig.queue });
  rig.queue.trigger("binding");
  return rig;
}

const settle = (rig: SyncRig) =>
  act(async () => {
    await rig.time.settle();
    await rig.queue.whenIdle();
  });

function showGate() {
  const test = createTestPorts({ session: { status: "signedIn" } });
  const ports = { ...test.ports, rideSync: facadeRideSync() };
  render(
    <AppPortsProvider ports={ports}>
      <AuthGate>
        <p>the tabs</p>
      </AuthGate>
    </AppPortsProvider>,
  );
}

describe("the shell's ride sync over the sync facade", () => {
  it("asks for consent once the cloud reads none, keeps the tabs after Not now, and when none returns", async () => {
    const first = await boundQueue();
    showGate();
    expect(screen.getByText(en.auth.checkingSession)).toBeTruthy();
    await settle(first);
    expect(screen.getByRole("heading", { name: "Save your rides in the cloud" })).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: en.cloud.notNow }));
    await settle(first);
    expect(screen.getByText("the tabs")).toBeTruthy();
    expect(first.queue.getSnapshot().declined).toBe(true);
    expect(first.cloud.consent).toBe("none");

    // Another partition's queue reads "none" without a decline: the tabs stay.
    const second = await boundQueue();
    await settle(second);
    expect(second.queue.getSnapshot()).toMatchObject({ consent: "none", declined: false });
    expect(screen.getByText("the tabs")).toBeTruthy();
  });

  it("records an affirmation through the installed queue", async () => {
    const rig = await boundQueue();
    showGate();
    await settle(rig);
    fireEvent.click(screen.getByRole("button", { name: en.cloud.save }));
    await settle(rig);
    expect(rig.cloud.consent).toBe("affirmed");
    expect(screen.getByText("the tabs")).toBeTruthy();
  });
});
