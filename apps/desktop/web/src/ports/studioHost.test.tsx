import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, expect, it } from "vitest";
import type { RideContent } from "@corvanta/domain";
import { calendarFile, lobbyTopic } from "@corvanta/mobile/exchange";
import { dateKey, initial, plus, type TrainingProgram } from "@corvanta/mobile/program";
import {
  Exchange,
  Group,
  MUSIC_LINK,
  Presence,
  type StudioPorts,
  type StudioSource,
} from "@corvanta/mobile/screens/studio";
import { DEFAULT_INTERFACE_LOCALE, setInterfaceLocaleProvider } from "@corvanta/mobile/strings";
import {
  allOf,
  describeWith,
  harness,
  startHostRig,
  testPki,
  type HostRig,
} from "@corvanta/test-support";
import { startAuthRig, type AuthRig } from "../auth/testing";
import { createLinking, createShare } from "../shims/links";
import { createDesktopFiles } from "./files";

const V1 = "01890a5d-ac96-7bbb-8bcc-000000000001";
const V2 = "01890a5d-ac96-7bbb-8bcc-000000000002";
const HASH = "ab".repeat(32);

const preview = (versionId: string, name: string) => ({
  versionId,
  preview: { name, durationSeconds: 2700, plannedIntensityFactor: 0.6 },
  isStarter: true,
});
const PREVIEWS = [preview(V1, "Steady Ride"), preview(V2, "Tempo Ride")];
const source: StudioSource = {
  listPreviews: () => PREVIEWS,
  localCandidates: async () => new Set([V1, V2]),
  getVersion: () => null,
  readLocal: async () => ({ content: { contentHash: HASH } as unknown as RideContent }),
};

const hosts: HostRig[] = [];
const auths: AuthRig[] = [];
beforeEach(() => setInterfaceLocaleProvider(() => "en"));
afterEach(async () => {
  cleanup();
  setInterfaceLocaleProvider(() => DEFAULT_INTERFACE_LOCALE);
  for (const rig of hosts.splice(0)) await rig.stop();
  for (const rig of auths.splice(0)) await rig.close();
});

async function host(args: string[] = []): Promise<HostRig> {
  const rig = await startHostRig({ args });
  hosts.push(rig);
  return rig;
}

/** The sheet's ports over a running harness, with a record of the calendar files made. */
function studioPorts(rig: HostRig, now = Date.now()) {
  const files = createDesktopFiles(rig.invoke);
  const made: InstanceType<typeof files.File>[] = [];
  class File extends files.File {
    constructor(directory: unknown, name: string) {
      super(directory, name);
      made.push(this);
    }
  }
  const ports: StudioPorts = {
    files: { File, Paths: files.Paths, shareAsync: files.shareAsync },
    Share: createShare(rig.invoke),
    Linking: createLinking(rig.invoke),
    now: () => now,
    randomUUID: () => globalThis.crypto.randomUUID(),
  };
  return { ports, made };
}

function showExchange(ports: StudioPorts, program: TrainingProgram) {
  const saved: TrainingProgram[] = [];
  render(
    <Exchange
      program={program}
      save={async (change) => (saved.push(change(saved.at(-1) ?? program)), true)}
      rides={[]}
      source={source}
      today={dateKey(new Date())}
      ports={ports}
    />,
  );
  return saved;
}

const press = (name: string) =>
  act(async () => fireEvent.click(screen.getByRole("button", { name })));

describeWith("the studio sheets through the host", harness(), () => {
  const today = dateKey(new Date());
  const bookings = [
    { day: plus(today, 1), version: V1, source: "manual" as const },
    { day: plus(today, 2), version: "", source: "rest" as const },
    { day: plus(today, 3), version: V2, source: "plan" as const },
  ];

  it("saves exactly the calendar file, drops it, and re-imports the same bookings", async () => {
    const dir = mkdtempSync(join(tmpdir(), "corvanta-save-"));
    const now = Date.parse("2025-03-30T08:15:00Z");
    const saving = studioPorts(await host(["--save-dialog-dir", dir]), now);
    showExchange(saving.ports, { ...initial, calendar: bookings });
    await press("Save ICS");
    await screen.findByText("Calendar saved.");
    const file = join(dir, "Corvanta.ics");
    expect(readFileSync(file, "utf8")).toBe(calendarFile(bookings, now));
    expect(saving.made.map((f) => f.exists)).toEqual([false]);
    cleanup();

    const importing = studioPorts(await host(["--open-file", file]));
    const saved = showExchange(importing.ports, initial);
    await press("Import ICS");
    await screen.findByText("Skipped by date, conflict or version · 0");
    await press("Confirm");
    await screen.findByText("Saved");
    expect(saved.at(-1)?.calendar).toEqual(
      bookings.map((b) => ({ ...b, source: b.source === "rest" ? "rest" : "manual" })),
    );
  });

  it("drops the calendar file when the save dialog is dismissed", async () => {
    const { ports, made } = studioPorts(await host());
    showExchange(ports, { ...initial, calendar: bookings });
    await press("Save ICS");
    await screen.findByText("Check the file format or app availability.");
    expect(made.map((f) => f.exists)).toEqual([false]);
  });

  it("opens the music service's page, which the host's allow-list lets through", async () => {
    const rig = await host();
    showExchange(studioPorts(rig).ports, initial);
    await press("Open Spotify");
    expect(await rig.nextOpened()).toBe(MUSIC_LINK);
    expect(screen.queryByText("Check the file format or app availability.")).toBeNull();
  });

  it("shares an invitation into a saved file that another rider joins", async () => {
    const dir = mkdtempSync(join(tmpdir(), "corvanta-invite-"));
    const { ports } = studioPorts(await host(["--save-dialog-dir", dir]));
    const local = { suggestions: [{ item: PREVIEWS[0]!, reason: "fits" as const }], recent: [] };
    const opened: string[] = [];
    const show = () =>
      render(<Group source={source} local={local} open={(p) => opened.push(p)} ports={ports} />);
    show();
    await press("Invite · 45 min");
    const code = await waitFor(() => readFileSync(join(dir, "Corvanta.txt"), "utf8"));
    expect(code).toMatch(new RegExp(`^CV1\\.${V1}\\.${HASH}\\.\\d+\\.[a-f0-9]{32}$`));
    cleanup();

    show();
    await act(async () =>
      fireEvent.change(screen.getByLabelText("Invitation code"), { target: { value: code } }),
    );
    await press("Join");
    expect(screen.getByTestId("group-countdown").textContent).toMatch(/ · (29\d|300) s$/);
    await press("Prepare");
    expect(opened).toEqual([`/preflight/${V1}?groupStart=${code.split(".")[3]}`]);
  });
});

describeWith("the presence lobby of a retired session", allOf(harness(), testPki()), () => {
  it("removes the channel and turns the toggle off when the rider signs out", async () => {
    const rig = await startAuthRig();
    auths.push(rig);
    await rig.store.start();
    rig.backend.addUser("rider@example.com", "long password");
    await rig.store.signIn("rider@example.com", "long password");
    await waitFor(() => expect(rig.store.getSnapshot().status).toBe("signedIn"), {
      timeout: 10_000,
    });
    const code = `CV1.${V1}.${HASH}.${Date.now() + 300_000}.${"0f".repeat(16)}`;
    const topic = `realtime:${lobbyTopic(code)}`;
    const frames = (event: string) =>
      rig.backend.frames.filter(
        (f) =>
          (f as { topic?: string }).topic === topic && (f as { event?: string }).event === event,
      ).length;
    render(
      <Presence
        invitation={code}
        ports={{ session: () => rig.store.boundSession(), subscribe: rig.store.subscribe }}
      />,
    );
    await press("Share presence");
    await waitFor(
      () => expect(screen.getByTestId("presence-status").textContent).toBe("In the lobby · 1"),
      { timeout: 10_000 },
    );
    await act(async () => rig.store.signOut());
    await waitFor(() => expect(frames("phx_leave")).toBe(1), { timeout: 10_000 });
    expect(screen.getByTestId("presence-status").textContent).toBe("No confirmed presence");
    expect(screen.getByRole("button", { name: "Share presence" })).toBeTruthy();
    expect(frames("phx_join")).toBe(1);
  });
});
