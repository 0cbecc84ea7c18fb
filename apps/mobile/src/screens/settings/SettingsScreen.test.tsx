import {
  act,
  cleanup,
  fireEvent,
  render,
  renderHook,
  screen,
  waitFor,
} from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { memoryLocalStore } from "@corvanta/test-support";
import type { RiderAccount } from "../../shell/auth";
import { AppPortsProvider } from "../../shell/ports";
import { createTestPorts } from "../../shell/testing";
import {
  connectInterfaceLocale,
  getRiderStoreState,
  initRiderStore,
  reopenRiderStore,
  saveProfile,
} from "../../rider/store";
import { notifyInterfaceLocaleChanged, setInterfaceLocaleProvider } from "../../strings/index";
import { setRideSyncQueue } from "../../sync/facade";
import { syncRig } from "../../sync/testing";
import { SettingsScreen } from "./SettingsScreen";
import { useSectionScroll } from "./useSectionScroll";

const local = memoryLocalStore();

beforeAll(async () => {
  connectInterfaceLocale({ setInterfaceLocaleProvider, notifyInterfaceLocaleChanged });
  await initRiderStore(local.deps);
  await saveProfile({ interfaceLocale: "en" });
});

afterEach(async () => {
  cleanup();
  local.store.resume();
  if (getRiderStoreState().kind !== "ready") await reopenRiderStore();
  // A failed or fresh store reads Spanish; the cases read English.
  await saveProfile({ interfaceLocale: "en" });
});

function show(test = createTestPorts()) {
  render(
    <AppPortsProvider ports={test.ports}>
      <SettingsScreen section={null} navigationKey="k" />
    </AppPortsProvider>,
  );
  return test;
}

const watts = (n: number) => new RegExp(`^${n}\\sW$`);
const field = (name: string) => screen.getByLabelText(name) as HTMLInputElement;
const button = (name: string) => screen.getByRole("button", { name });
const type = (name: string, text: string) =>
  fireEvent.change(field(name), { target: { value: text } });

describe("settings: FTP", () => {
  it("saves plain values at once, confirms unusual ones, rejects bad ones and lists the history", async () => {
    show();
    expect(await screen.findByText("No FTP recorded")).toBeTruthy();
    type("New FTP in watts", "200");
    fireEvent.click(button("Save FTP"));
    expect(await screen.findByText(watts(200))).toBeTruthy();
    await waitFor(() => expect(field("New FTP in watts").value).toBe(""));

    type("New FTP in watts", "270");
    fireEvent.click(button("Save FTP"));
    expect(
      screen.getByText("That is more than a 30 % change from your current FTP. Save anyway?"),
    ).toBeTruthy();
    expect(button("Save FTP").getAttribute("aria-disabled")).toBe("true");
    fireEvent.click(button("Confirm"));
    expect(await screen.findByText(watts(270))).toBeTruthy();
    await waitFor(() => expect(field("New FTP in watts").value).toBe(""));

    for (const [text, reason] of [
      ["45", "Below 50 W: out of range"],
      ["250.5", "Enter a whole number of watts"],
    ] as const) {
      type("New FTP in watts", text);
      fireEvent.click(button("Save FTP"));
      expect(screen.getByRole("alert").textContent).toBe(reason);
    }
    // Typing again clears the rejection.
    type("New FTP in watts", "2");
    expect(screen.queryByRole("alert")).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: /History · 2/ }));
    const lines = screen.getAllByText(/^2[07]0\sW · /).map((line) => line.textContent);
    expect(lines).toHaveLength(2);
    expect(lines[0]).toMatch(/^270\sW · .* · manual · current$/);
    expect(lines[1]).toMatch(/^200\sW · .* · manual$/);
  });

  it("shows a failed save under the field and keeps what the rider typed", async () => {
    show();
    await screen.findByText("Your FTP");
    local.store.inject(
      (request) => request.op === "writeText" && request.path.includes("ftp-records"),
      {
        times: 5,
      },
    );
    type("New FTP in watts", "280");
    fireEvent.click(button("Save FTP"));
    expect((await screen.findByRole("alert")).textContent).toBe(
      "Local storage could not be accessed.",
    );
    expect(field("New FTP in watts").value).toBe("280");
  });
});

describe("settings: preferences", () => {
  it("takes the stored name when the profile appears, saves it trimmed and switches the language", async () => {
    await act(() => saveProfile({ displayName: "Ana" }));
    await act(() => reopenRiderStore().then(() => undefined));
    show();
    expect(field("Display name").value).toBe("Ana");
    expect(screen.getByText("A")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Save" })).toBeNull();

    type("Display name", "  Bea  ");
    fireEvent.click(button("Save"));
    await waitFor(() => expect(field("Display name").value).toBe("Bea"));
    const state = getRiderStoreState();
    expect(state.kind === "ready" && state.profile?.displayName).toBe("Bea");

    fireEvent.click(button("Español (MX)"));
    expect(await screen.findByRole("heading", { name: "Perfil" })).toBeTruthy();
    // The chips are not editable until the save has finished.
    await waitFor(() => expect(button("English").getAttribute("aria-disabled")).not.toBe("true"));
    fireEvent.click(button("English"));
    expect(await screen.findByRole("heading", { name: "Profile" })).toBeTruthy();
  });

  it("keeps the typed name when its save fails", async () => {
    show();
    await screen.findByText("Preferences");
    local.store.inject(
      (request) => request.op === "writeText" && request.path.includes("profile"),
      {
        times: 5,
      },
    );
    type("Display name", "Cleo");
    fireEvent.click(button("Save"));
    expect((await screen.findByRole("alert")).textContent).toBe(
      "Local storage could not be accessed.",
    );
    expect(field("Display name").value).toBe("Cleo");
  });
});

describe("settings: store failure card", () => {
  it("offers to move a corrupt document aside, then shows the profile again", async () => {
    const state = getRiderStoreState();
    if (state.kind !== "ready") throw new Error("store not ready");
    const path = `partitions/${state.partition.partitionId}/profile.json`;
    await local.store.handle({ op: "writeText", path, text: "{not json" });
    await act(() => reopenRiderStore().then(() => undefined));
    show();
    expect(screen.getByRole("alert").textContent).toMatch(/profile/);
    fireEvent.click(screen.getByRole("button", { name: /Move aside|Mover aparte/ }));
    fireEvent.click(screen.getByRole("button", { name: /Confirm|Confirmar/ }));
    await waitFor(() => expect(getRiderStoreState().kind).toBe("ready"));
    expect(await screen.findByText("Tu FTP")).toBeTruthy();
    expect(local.store.paths().some((p) => p.includes("/profile.corrupt-"))).toBe(true);
  });

  it("offers retry for an unreachable store", async () => {
    local.store.inject((request) => request.op === "readText", { times: 100 });
    await act(() => reopenRiderStore().then(() => undefined));
    show();
    expect(getRiderStoreState()).toMatchObject({ kind: "failed", failure: { kind: "io" } });
    local.store.resume();
    fireEvent.click(screen.getByRole("button", { name: /Retry|Reintentar/ }));
    await waitFor(() => expect(getRiderStoreState().kind).toBe("ready"));
  });
});

describe("settings: account", () => {
  const account = (patch: Partial<RiderAccount>): RiderAccount => ({
    id: "0190f3c8-5a1e-7000-8000-000000000002",
    email: "rider@example.com",
    hasPassword: true,
    hasGoogle: false,
    hasApple: false,
    ...patch,
  });

  it("shows a Google-only account without password change", async () => {
    const test = createTestPorts({
      session: {
        status: "signedIn",
        account: account({ hasPassword: false, hasGoogle: true }),
        canUseGoogle: true,
      },
    });
    show(test);
    expect(await screen.findByText("You sign in with Google.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Change password" })).toBeNull();
  });

  it("changes the password through the session store and clears the fields once saved", async () => {
    const test = createTestPorts({
      session: { status: "signedIn", account: account({}) },
      actions: {
        changePassword: async () => {
          test.session({ passwordChange: { kind: "saved" } });
        },
      },
    });
    show(test);
    fireEvent.click(await screen.findByRole("button", { name: "Change password" }));
    expect(button("Save password").getAttribute("aria-disabled")).toBe("true");
    type("Current password", "old-secret");
    type("New password", "new-secret");
    type("Confirm new password", "new-secret");
    fireEvent.click(button("Save password"));
    expect(await screen.findByText("Password updated.")).toBeTruthy();
    expect(field("New password").value).toBe("");
    expect(screen.queryByRole("button", { name: "Save password" })).toBeNull();
    fireEvent.click(button("Done"));
    expect(button("Change password")).toBeTruthy();
  });

  it("shows the failure of a password change and clears it when the rider types again", async () => {
    const test = createTestPorts({
      session: {
        status: "signedIn",
        account: account({}),
        passwordChange: { kind: "failed", reason: "current" },
      },
    });
    show(test);
    fireEvent.click(await screen.findByRole("button", { name: "Change password" }));
    // Opening the panel clears the old state first.
    expect(test.calls.map((call) => call.name)).toContain("clearPasswordChange");
    act(() => test.session({ passwordChange: { kind: "failed", reason: "current" } }));
    expect(screen.getByRole("alert").textContent).toBe("The current password isn't correct.");
    const before = test.calls.length;
    type("Current password", "x");
    expect(test.calls.slice(before).map((call) => call.name)).toEqual(["clearPasswordChange"]);
  });

  it("deletes with the password and empties the field after a wrong one", async () => {
    const methods: unknown[] = [];
    const test = createTestPorts({
      session: { status: "signedIn", account: account({}) },
      actions: {
        deleteAccount: async (method) => {
          methods.push(method);
          test.session({ accountDeletion: { kind: "failed", reason: "wrongPassword" } });
        },
      },
    });
    show(test);
    fireEvent.click(await screen.findByRole("button", { name: "Delete account" }));
    expect(button("Delete permanently").getAttribute("aria-disabled")).toBe("true");
    type("Current password", "guess");
    fireEvent.click(button("Delete permanently"));
    expect(await screen.findByText("That password isn't right.")).toBeTruthy();
    expect(field("Current password").value).toBe("");
    expect(methods).toEqual([{ kind: "password", password: "guess" }]);
  });

  it("shows the cloud-rides choice and holds it while the account is being deleted", async () => {
    const rig = await syncRig();
    setRideSyncQueue({ partitionId: rig.partition.partitionId, queue: rig.queue });
    try {
      const test = createTestPorts({ session: { status: "signedIn", account: account({}) } });
      show(test);
      await act(async () => {
        await rig.time.settle();
        await rig.queue.whenIdle();
      });
      expect(screen.getByText("Rides in the cloud")).toBeTruthy();
      const turnOff = () => button("Stop saving in the cloud").getAttribute("aria-disabled");
      expect(turnOff()).not.toBe("true");
      act(() => test.session({ accountDeletion: { kind: "deleting" } }));
      expect(turnOff()).toBe("true");
      act(() => test.session({ accountDeletion: { kind: "idle" } }));
      expect(turnOff()).not.toBe("true");
    } finally {
      setRideSyncQueue(null);
    }
  });

  it("offers the deletion page when the account has no way to confirm here", async () => {
    const test = createTestPorts({
      session: {
        status: "signedIn",
        account: account({ hasPassword: false, hasApple: true }),
        canUseApple: false,
      },
    });
    show(test);
    fireEvent.click(await screen.findByRole("button", { name: "Delete account" }));
    expect(screen.getByText(/This device can't confirm it's you/)).toBeTruthy();
    fireEvent.click(button("Open the deletion page"));
    expect(test.calls.find((call) => call.name === "openURL")?.args[0]).toMatch(
      /^https:\/\/.*delete-account$/,
    );
  });
});

describe("useSectionScroll", () => {
  it("scrolls once when the target's position and a taller content are known, and again on a new navigation", () => {
    const scrolled: number[] = [];
    const { result, rerender } = renderHook(
      ({ target, key }: { target: "ftp" | "local-data" | null; key: string }) =>
        useSectionScroll(target, 16, key),
      { initialProps: { target: "local-data", key: "a" } },
    );
    result.current.scrollRef.current = { scrollTo: ({ y }) => void scrolled.push(y ?? -1) };
    const layout = (y: number) => ({ nativeEvent: { layout: { x: 0, y, width: 0, height: 0 } } });
    act(() => result.current.onSectionLayout("local-data")(layout(900)));
    act(() => result.current.onContentSizeChange(0, 800));
    expect(scrolled).toEqual([]);
    act(() => result.current.onContentSizeChange(0, 1400));
    act(() => result.current.onContentSizeChange(0, 1500));
    expect(scrolled).toEqual([884]);
    act(() => result.current.onSectionLayout("ftp")(layout(8)));
    rerender({ target: "ftp", key: "b" });
    expect(scrolled).toEqual([884, 0]);
    rerender({ target: "ftp", key: "c" });
    expect(scrolled).toEqual([884, 0, 0]);
    rerender({ target: null, key: "d" });
    expect(scrolled).toHaveLength(3);
  });
});
