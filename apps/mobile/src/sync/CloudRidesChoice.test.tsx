import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { notifyInterfaceLocaleChanged, setInterfaceLocaleProvider } from "../strings";
import { en } from "../strings/en";
import { closesPanel, CloudRidesChoice } from "./CloudRidesChoice";
import { setRideSyncQueue } from "./facade";
import { syncRig, type SyncRig } from "./testing";

let rig: SyncRig;

beforeEach(async () => {
  setInterfaceLocaleProvider(() => "en");
  notifyInterfaceLocaleChanged();
  rig = await syncRig();
  setRideSyncQueue({ partitionId: rig.partition.partitionId, queue: rig.queue });
});

afterEach(() => {
  cleanup();
  setRideSyncQueue(null);
  setInterfaceLocaleProvider(() => "es-MX");
});

const settle = () =>
  act(async () => {
    await rig.time.settle();
    await rig.queue.whenIdle();
  });

describe("CloudRidesChoice", () => {
  it("checks the choice on mount and turns saving off after a confirmation", async () => {
    render(<CloudRidesChoice />);
    await settle();
    expect(screen.getByText(en.cloud.state.affirmed)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: en.cloud.turnOff }));
    expect(screen.getByText(en.cloud.turnOffConfirm)).toBeTruthy();
    const buttons = screen.getAllByRole("button", { name: en.cloud.turnOff });
    fireEvent.click(buttons.at(-1)!);
    await settle();
    expect(screen.getByText(en.cloud.state.withdrawn)).toBeTruthy();
    expect(screen.queryByText(en.cloud.turnOffConfirm)).toBeNull();
    expect(rig.cloud.consent).toBe("withdrawn");
  });

  it("shows the notice before turning saving on, and an alert when the choice fails", async () => {
    rig.cloud.consent = "none";
    render(<CloudRidesChoice />);
    await settle();
    expect(screen.getByText(en.cloud.state.none)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: en.cloud.turnOn }));
    expect(screen.getByText("Save your rides in the cloud")).toBeTruthy();
    rig.cloud.queue(
      "recordConsent",
      { ok: true, value: "conflict" },
      { ok: true, value: "conflict" },
    );
    fireEvent.click(screen.getByRole("button", { name: en.cloud.save }));
    await settle();
    expect(screen.getByRole("alert").textContent).toBe(en.cloud.choiceFailed);
    expect(screen.getByText("Save your rides in the cloud")).toBeTruthy();
  });

  it("disables every button while the caller holds the panel, and shows nothing without a queue", async () => {
    const { unmount } = render(<CloudRidesChoice held />);
    await settle();
    expect(
      screen.getByRole("button", { name: en.cloud.turnOff }).getAttribute("aria-disabled"),
    ).toBe("true");
    unmount();
    setRideSyncQueue(null);
    const { container } = render(<CloudRidesChoice />);
    expect(container.textContent).toBe("");
  });

  it.each([
    ["recorded", true],
    ["pending", true],
    ["failed", false],
    ["session", false],
  ] as const)("closes the panel on %s: %s", (result, closes) => {
    expect(closesPanel(result)).toBe(closes);
  });
});
