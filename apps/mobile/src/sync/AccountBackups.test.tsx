import { sha256Bytes } from "@corvanta/domain";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { BoundSession } from "../auth";
import { notifyInterfaceLocaleChanged, setInterfaceLocaleProvider } from "../strings";
import { en } from "../strings/en";
import { ScreenFocusProvider } from "../ui";
import { AccountBackups, connectAccountBackups } from "./AccountBackups";
import { ACCOUNT, cloudRow, fitBytes, rideId, ridesTable } from "./testing";

const fit = fitBytes();
const files = new Map<string, Uint8Array>();
const rows = Array.from({ length: 25 }, (_, i) =>
  cloudRow(i, new Date(Date.UTC(2026, 0, 1, i)).toISOString(), {
    file_byte_count: fit.length,
    file_sha256: i === 24 ? "c".repeat(64) : sha256Bytes(fit),
  }),
);
for (let i = 0; i < 25; i++) files.set(`${ACCOUNT}/${rideId(i)}.fit`, fit);

let session: BoundSession | null;
const listeners = new Set<() => void>();
const share = vi.fn(async () => undefined);

beforeEach(() => {
  setInterfaceLocaleProvider(() => "en");
  notifyInterfaceLocaleChanged();
  session = { accountId: ACCOUNT, client: ridesTable(rows, files).client, isCurrent: () => true };
  share.mockClear();
  connectAccountBackups({
    boundSession: () => session,
    subscribeSession: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    shareBackup: share,
  });
});

afterEach(() => {
  cleanup();
  setInterfaceLocaleProvider(() => "es-MX");
});

const names = (id: string) => (id === rows[0]!.workout_version_id ? "Subida firme" : null);

describe("AccountBackups", () => {
  it("pages the account's backups into the sheet", async () => {
    render(<AccountBackups workoutName={names} />);
    fireEvent.click(screen.getByRole("button", { name: "Backups" }));
    await waitFor(() => expect(screen.getAllByText("Subida firme")).toHaveLength(20));
    expect(screen.getAllByText("1:00:00 · 180 W · NP 195 W · FTP 250 W · TSS 61")).toHaveLength(20);
    fireEvent.click(screen.getByRole("button", { name: "Show more" }));
    await waitFor(() => expect(screen.getAllByText("Subida firme")).toHaveLength(25));
    expect(screen.queryByRole("button", { name: "Show more" })).toBeNull();
  });

  it("exports a verified FIT and reports one that fails its check under that ride", async () => {
    render(<AccountBackups workoutName={names} />);
    fireEvent.click(screen.getByRole("button", { name: "Backups" }));
    await waitFor(() =>
      expect(screen.getAllByRole("button", { name: en.results.share })).toHaveLength(20),
    );
    const buttons = screen.getAllByRole("button", { name: en.results.share });
    fireEvent.click(buttons[1]!);
    await waitFor(() => expect(share).toHaveBeenCalledTimes(1));
    expect((share.mock.calls[0] as unknown[])[1]).toEqual(fit);
    await waitFor(() => expect(buttons[0]!.getAttribute("aria-disabled")).not.toBe("true"));
    fireEvent.click(buttons[0]!);
    await waitFor(() =>
      expect(screen.getByRole("alert").textContent).toBe(
        "Could not verify or export this FIT. Please retry.",
      ),
    );
    expect(share).toHaveBeenCalledTimes(1);
  });

  it("is hidden without a session and closes when the screen loses focus or the session ends", async () => {
    const view = render(
      <ScreenFocusProvider focused>
        <AccountBackups workoutName={names} />
      </ScreenFocusProvider>,
    );
    fireEvent.click(screen.getByRole("button", { name: "Backups" }));
    expect(screen.getByRole("dialog")).toBeTruthy();
    view.rerender(
      <ScreenFocusProvider focused={false}>
        <AccountBackups workoutName={names} />
      </ScreenFocusProvider>,
    );
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    session = null;
    act(() => listeners.forEach((l) => l()));
    expect(screen.queryByRole("button", { name: "Backups" })).toBeNull();
  });
});
