import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { TextInput } from "react-native-web";
import { useParams } from "react-router";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { memoryLocalStore } from "@corvanta/test-support";
import { cockpitNavigation } from "../../../desktop/web/src/appPorts";
import { getCockpitStore } from "../cockpit/store";
import { rideWorld } from "../ride/testing";
import { useFocusCount } from "../ui/hooks";
import { useStackNavigation } from "./stackNavigation";
import { createTestPorts } from "./testing";

vi.mock("../ui/fonts", () => ({ loadFonts: () => Promise.resolve(true) }));

const { AppRoot } = await import("./mount");
const { RootLayout } = await import("./RootLayout");
const { LibraryStackLayout, HistoryStackLayout } = await import("./StackLayout");
const rider = await import("../rider/store");

// A screen whose typed text and focus count show whether it stayed mounted.
function Typed({ name }: { name: string }) {
  const [text, setText] = useState("");
  const focusCount = useFocusCount();
  return (
    <>
      <p>{`${name} focus ${focusCount}`}</p>
      <TextInput aria-label={`${name} field`} value={text} onChangeText={setText} />
    </>
  );
}

function Detail() {
  const { versionId } = useParams();
  const stack = useStackNavigation();
  const [overridden, setOverridden] = useState(false);
  return (
    <>
      <p>{`detail ${versionId} below ${String(stack?.hasBelow)}`}</p>
      <button onClick={() => stack?.push(`/workout/${Number(versionId) + 1}`)}>next</button>
      <button onClick={() => stack?.push("/settings")}>profile</button>
      <button
        onClick={() => {
          stack?.overrideBack(() => {
            setOverridden(true);
            return true;
          });
        }}
      >
        take back
      </button>
      {overridden ? <p>back taken</p> : null}
    </>
  );
}

const FIXTURES = {
  "/app/_layout.tsx": { default: RootLayout },
  "/app/index.tsx": {
    default: function Home() {
      const stack = useStackNavigation();
      return (
        <>
          <Typed name="home" />
          <button onClick={() => stack?.push("/workout/3")}>open 3 from home</button>
        </>
      );
    },
  },
  "/app/(library)/_layout.tsx": { default: LibraryStackLayout },
  "/app/(library)/library.tsx": {
    default: function Library() {
      const stack = useStackNavigation();
      return (
        <>
          <Typed name="library" />
          <button onClick={() => stack?.push("/workout/1")}>open 1</button>
          <button onClick={() => stack?.push("/collection")}>open collection</button>
        </>
      );
    },
  },
  "/app/(library)/workout/[versionId].tsx": { default: Detail },
  "/app/(library)/collection.tsx": { default: () => <p>collection</p> },
  "/app/history/_layout.tsx": { default: HistoryStackLayout },
  "/app/history/index.tsx": { default: () => <Typed name="history" /> },
  "/app/history/[rideId].tsx": { default: () => <p>ride results</p> },
  "/app/ride.tsx": { default: () => <p>ride screen</p> },
  "/app/settings.tsx": { default: () => <Typed name="settings" /> },
};

const tab = (name: string) => screen.getByRole("tab", { name });
const visible = (text: string) => {
  const element = screen.getByText(text);
  return element.closest("[inert]") === null;
};
const key = (init: KeyboardEventInit) =>
  act(() => {
    window.dispatchEvent(
      new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }),
    );
  });

async function mount(options: Parameters<typeof createTestPorts>[0] = {}, initial = "/") {
  const test = createTestPorts({
    session: { status: "signedIn", account: null },
    ...options,
  });
  const onKey = (event: KeyboardEvent) => test.backHandler.handleKey(event, document);
  document.addEventListener("keydown", onKey);
  cleanups.push(() => document.removeEventListener("keydown", onKey));
  test.sync({
    consent: "affirmed",
    declined: false,
    pending: null,
    choice: "idle",
    holdGate: false,
  });
  render(<AppRoot ports={test.ports} modules={FIXTURES} initial={initial} />);
  return test;
}

const cleanups: (() => void)[] = [];
beforeAll(async () => {
  await rider.initRiderStore(memoryLocalStore().deps);
});
afterEach(() => {
  for (const undo of cleanups.splice(0)) undo();
  cleanup();
});

describe("tab layout and stacks", () => {
  it("keeps a tab's stack and the screens below a pushed one, and back pops before leaving the tab", async () => {
    await mount();
    fireEvent.click(await screen.findByRole("tab", { name: "Biblioteca" }));
    fireEvent.change(await screen.findByLabelText("library field"), { target: { value: "tempo" } });
    fireEvent.click(screen.getByText("open 1"));
    expect(await screen.findByText("detail 1 below true")).toBeTruthy();
    // The detail hides the bar; the library list stays mounted beneath, hidden and unfocused.
    expect(screen.queryAllByRole("tab")).toHaveLength(0);
    expect(visible("library focus 1")).toBe(false);

    fireEvent.click(screen.getByText("next"));
    expect(await screen.findByText("detail 2 below true")).toBeTruthy();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(
      visible(await screen.findByText("detail 1 below true").then((e) => e.textContent!)),
    ).toBe(true);
    expect(screen.queryByText("detail 2 below true")).toBeNull();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(visible("library focus 2")).toBe(true);
    expect((screen.getByLabelText("library field") as HTMLInputElement).value).toBe("tempo");

    // Leaving the tab keeps its stack; coming back shows its top screen.
    fireEvent.click(screen.getByText("open 1"));
    await screen.findByText("detail 1 below true");
    // The bar is hidden on the detail, and so are its shortcuts.
    await key({ code: "Digit5", metaKey: true });
    expect(screen.queryByText("settings focus 1")).toBeNull();
    fireEvent.click(screen.getByText("profile"));
    expect(await screen.findByText("settings focus 1")).toBeTruthy();
    fireEvent.click(tab("Biblioteca"));
    expect(visible("detail 1 below true")).toBe(true);
  });

  it("pressing the focused stack tab dismisses the screens above its first one", async () => {
    await mount({}, "/library");
    fireEvent.click(await screen.findByText("open collection"));
    expect(await screen.findByText("collection")).toBeTruthy();
    expect(visible("collection")).toBe(true);
    fireEvent.click(tab("Biblioteca"));
    expect(visible("library focus 2")).toBe(true);
    expect(screen.queryByText("collection")).toBeNull();
  });

  it("lets a screen take back over, and follows the tab history at a stack's root", async () => {
    await mount({}, "/workout/7");
    expect(await screen.findByText("detail 7 below false")).toBeTruthy();
    fireEvent.click(screen.getByText("take back"));
    // Escape reaches the layout once its back listener for this stack state is attached.
    await waitFor(() => {
      fireEvent.keyDown(document, { key: "Escape" });
      expect(screen.getByText("back taken")).toBeTruthy();
    });
    expect(visible("detail 7 below false")).toBe(true);

    cleanups.splice(0).forEach((undo) => undo());
    cleanup();
    await mount();
    fireEvent.click(await screen.findByRole("tab", { name: "Perfil" }));
    fireEvent.click(tab("Historial"));
    expect(await screen.findByText("history focus 1")).toBeTruthy();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(visible("settings focus 2")).toBe(true);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(visible("home focus 2")).toBe(true);
  });

  it("switches tabs with the platform shortcut, and mutes it while a ride holds navigation", async () => {
    const test = await mount({ platform: "windows" });
    await screen.findByText("home focus 1");
    await key({ code: "Digit4", metaKey: true });
    expect(screen.queryByText("history focus 1")).toBeNull();
    act(() => {
      screen.getByLabelText("home field").dispatchEvent(
        new KeyboardEvent("keydown", {
          code: "Digit4",
          ctrlKey: true,
          bubbles: true,
          cancelable: true,
        }),
      );
    });
    expect(screen.queryByText("history focus 1")).toBeNull();
    await key({ code: "Digit4", ctrlKey: true });
    expect(await screen.findByText("history focus 1")).toBeTruthy();
    expect(tab("Historial").getAttribute("aria-keyshortcuts")).toBe("Ctrl+4");

    act(() => test.ride({ blocks: true, hides: false }));
    expect(tab("Inicio").getAttribute("aria-disabled")).toBe("true");
    expect(tab("Rodada").getAttribute("aria-disabled")).not.toBe("true");
    await key({ code: "Digit5", ctrlKey: true });
    expect(screen.queryByText("settings focus 1")).toBeNull();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(visible("history focus 1")).toBe(true);

    act(() => test.ride({ blocks: true, hides: true }));
    expect(screen.queryAllByRole("tab")).toHaveLength(0);
    // The ride keeps the tabs even when the session expires meanwhile.
    act(() => test.session({ status: "sessionExpired" }));
    expect(visible("history focus 1")).toBe(true);

    act(() => test.ride({ blocks: false, hides: false }));
    expect(await screen.findByRole("heading", { name: "Inicia sesión" })).toBeTruthy();
    expect(screen.queryAllByRole("tab")).toHaveLength(0);
  });

  it("lets a tab without a stack push into another tab's stack, and back returns to it", async () => {
    await mount();
    fireEvent.click(await screen.findByText("open 3 from home"));
    expect(await screen.findByText("detail 3 below false")).toBeTruthy();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(visible("home focus 2")).toBe(true);
    expect(screen.getByRole("tab", { name: "Inicio" }).getAttribute("aria-selected")).toBe("true");
  });

  it("shows the unmatched-route screen with a way home", async () => {
    await mount({}, "/nowhere");
    expect(await screen.findByText("Página no encontrada")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Inicio" }));
    expect(await screen.findByText("home focus 1")).toBeTruthy();
  });
});

describe("tab bar over the ride's cockpit store", () => {
  afterEach(() => getCockpitStore().reset());

  it("hides the bar and mutes shortcuts and back for a ride with an engine, until its persistence leaves saving", async () => {
    const w = await rideWorld({ cockpit: getCockpitStore() });
    const test = await mount({ ride: cockpitNavigation(getCockpitStore) });
    await screen.findByText("home focus 1");
    fireEvent.click(tab("Historial"));
    expect(await screen.findByText("history focus 1")).toBeTruthy();

    await act(async () => {
      await w.ride();
      await w.pedal(3);
    });
    expect(w.engine()?.phase).toBe("riding");
    expect(screen.queryAllByRole("tab")).toHaveLength(0);
    await key({ code: "Digit5", metaKey: true });
    expect(screen.queryByText("settings focus 1")).toBeNull();
    // Back would follow the tab history to home.
    fireEvent.keyDown(document, { key: "Escape" });
    expect(visible("history focus 1")).toBe(true);
    act(() => test.session({ status: "sessionExpired" }));
    expect(visible("history focus 1")).toBe(true);
    act(() => test.session({ status: "signedIn" }));

    // The recording's next write is held: the ride is over, its persistence still "saving".
    const write = w.memory.holdNext(() => true);
    await act(async () => {
      void w.controller.dispatch({ kind: "requestEnd" });
      await w.time.advance(0);
      void w.controller.dispatch({ kind: "endChoice", choice: "save-ended-early" });
      await w.time.advance(0);
    });
    expect(w.engine()?.phase).toBe("finalized");
    expect(w.status().persistence).toBe("saving");
    expect(screen.queryAllByRole("tab")).toHaveLength(0);
    await key({ code: "Digit5", metaKey: true });
    expect(screen.queryByText("settings focus 1")).toBeNull();

    write.release();
    await act(async () => {
      await w.controller.settled();
      await w.time.advance(1000);
    });
    expect(w.status().persistence).toBe("finalized");
    expect(tab("Historial").getAttribute("aria-selected")).toBe("true");
    expect(tab("Inicio").getAttribute("aria-disabled")).not.toBe("true");
    await key({ code: "Digit5", metaKey: true });
    expect(await screen.findByText("settings focus 1")).toBeTruthy();
  });
});
