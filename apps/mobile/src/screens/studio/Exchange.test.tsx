import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { memoryLocalStore } from "@corvanta/test-support";
import { calendarFile } from "../../exchange/calendarFile";
import { changeProgram, readProgram } from "../../program/document";
import { rideAt, versionNumber } from "../../program/testing";
import type { TrainingProgram } from "../../program/schema";
import { useProgram } from "../../program/useProgram";
import type { Partition } from "../../rider/partition";
import { openLocalStore } from "../../storage/open";
import { DEFAULT_INTERFACE_LOCALE, setInterfaceLocaleProvider } from "../../strings/locale";
import { Exchange, MUSIC_LINK } from "./Exchange";
import type { StudioPorts } from "./ports";
import { studioPreview, studioSource } from "./testing";

const TODAY = "2025-03-26";
const NOW = Date.UTC(2025, 2, 26, 9, 0, 0);
const V1 = versionNumber(1);

type Picked = { name: string; text: string; size?: number } | null;

function hostPorts() {
  const picks: Picked[] = [];
  const log: string[] = [];
  const written = new Map<string, string>();
  let shareFails = false;
  class File {
    readonly uri: string;
    constructor(_directory: unknown, name: string) {
      this.uri = `calendar:${name}`;
    }
    create() {
      log.push(`create ${this.uri}`);
    }
    write(text: string) {
      written.set(this.uri, text);
    }
    delete() {
      log.push(`delete ${this.uri}`);
    }
    static async pickFileAsync() {
      const next = picks.shift() ?? null;
      if (next === null) return { canceled: true as const };
      const bytes = new TextEncoder().encode(next.text);
      return {
        canceled: false as const,
        result: {
          name: next.name,
          size: next.size ?? bytes.length,
          bytes: () => bytes,
          text: () => next.text,
        },
      };
    }
  }
  const ports: Pick<StudioPorts, "files" | "Linking" | "now"> = {
    files: {
      File,
      Paths: { cache: "cache" },
      shareAsync: async (uri) => {
        log.push(`share ${uri}`);
        if (shareFails) throw "cancelled";
      },
    },
    Linking: { openURL: async (url) => void log.push(`open ${url}`) },
    now: () => NOW,
  };
  return { ports, picks, log, written, failShare: () => (shareFails = true) };
}

function Sheet({
  partition,
  ports,
}: {
  partition: Partition;
  ports: ReturnType<typeof hostPorts>["ports"];
}) {
  const { program, save } = useProgram(partition);
  if (program === null) return null;
  const source = studioSource([studioPreview(1, "Steady", 45)], new Map());
  const rides = [rideAt("2025-03-24T17:00:00Z", 45)];
  return (
    <Exchange
      program={program}
      save={save}
      rides={rides}
      source={source}
      today={TODAY}
      ports={ports}
    />
  );
}

async function setup(calendar: TrainingProgram["calendar"] = []) {
  const opened = await openLocalStore(memoryLocalStore().deps);
  if (!opened.ok) throw new Error("store");
  await changeProgram(opened.partition, (p) => ({ ...p, calendar }));
  const host = hostPorts();
  render(<Sheet partition={opened.partition} ports={host.ports} />);
  await act(async () => {});
  return { ...host, partition: opened.partition };
}

const press = (label: string) => act(async () => fireEvent.click(screen.getByText(label)));
const notice = () => screen.getByTestId("exchange-notice").textContent;

describe("Exchange", () => {
  beforeEach(() => setInterfaceLocaleProvider(() => "en"));
  afterEach(() => {
    cleanup();
    setInterfaceLocaleProvider(() => DEFAULT_INTERFACE_LOCALE);
  });

  it("imports CSV activities, skipping duplicates of rides and of each other, on confirmation", async () => {
    const s = await setup();
    s.picks.push({
      name: "log.csv",
      text: "date,minutes\n2025-03-24,46\n2025-03-25,30\n2025-03-25,31\n",
    });
    fireEvent.click(screen.getByText("Strava"));
    await press("Import activities");
    expect(notice()).toBe("Possible duplicates skipped · 2");
    expect(screen.getByText("2025-03-25 · 30 min")).toBeTruthy();
    expect((await readProgram(s.partition)).outside).toEqual([]);
    await press("Confirm");
    expect(notice()).toBe("Saved");
    expect((await readProgram(s.partition)).outside).toEqual([
      { day: "2025-03-25", minutes: 30, source: "Strava" },
    ]);
  });

  it("imports TCX activities and refuses a future day or an unreadable file", async () => {
    const s = await setup();
    const tcx = (id: string) =>
      `<TrainingCenterDatabase><Activities><Activity><Id>${id}</Id><Lap><TotalTimeSeconds>3600</TotalTimeSeconds></Lap></Activity></Activities></TrainingCenterDatabase>`;
    s.picks.push({ name: "ride.tcx", text: tcx("2025-03-25T23:30:00Z") });
    await press("Import activities");
    expect(screen.getByText("2025-03-26 · 60 min")).toBeTruthy();
    s.picks.push({ name: "ride.tcx", text: tcx("2025-03-27T10:00:00Z") });
    await press("Import activities");
    expect(notice()).toBe("Check the file format or app availability.");
    s.picks.push({ name: "w.zwo", text: "<workout_file/>" });
    await press("Import activities");
    expect(notice()).toBe("Check the file format or app availability.");
    s.picks.push({ name: "big.csv", text: "date,minutes", size: 5_000_001 });
    await press("Import activities");
    expect(notice()).toBe("Check the file format or app availability.");
  });

  it("keeps ICS bookings of free days from today for known versions, and confirms only days still free", async () => {
    const s = await setup([{ day: "2025-03-27", version: V1, source: "plan" }]);
    const ics = calendarFile(
      [
        { day: "2025-03-25", version: V1, source: "manual" },
        { day: "2025-03-27", version: V1, source: "manual" },
        { day: "2025-03-28", version: V1, source: "manual" },
        { day: "2025-03-28", version: "", source: "rest" },
        { day: "2025-03-29", version: versionNumber(9), source: "manual" },
        { day: "2025-03-30", version: "", source: "rest" },
      ],
      NOW,
    );
    s.picks.push({ name: "plan.ics", text: ics });
    await press("Import ICS");
    expect(notice()).toBe("Skipped by date, conflict or version · 4");
    expect(screen.getByText("2025-03-28 Steady")).toBeTruthy();
    await changeProgram(s.partition, (p) => ({
      ...p,
      calendar: [...p.calendar, { day: "2025-03-28", version: "", source: "rest" }],
    }));
    await press("Confirm");
    expect(notice()).toBe("Saved");
    expect((await readProgram(s.partition)).calendar).toEqual([
      { day: "2025-03-27", version: V1, source: "plan" },
      { day: "2025-03-28", version: "", source: "rest" },
      { day: "2025-03-30", version: "", source: "rest" },
    ]);
  });

  it("saves the calendar's ICS text and deletes the file whatever happens", async () => {
    const s = await setup();
    expect(screen.getByRole("button", { name: "Save ICS" }).getAttribute("aria-disabled")).toBe(
      "true",
    );
    const calendar = [{ day: "2025-03-27", version: V1, source: "plan" as const }];
    await changeProgram(s.partition, (p) => ({ ...p, calendar }));
    cleanup();
    render(<Sheet partition={s.partition} ports={s.ports} />);
    await act(async () => {});
    await press("Save ICS");
    expect(notice()).toBe("Calendar saved.");
    expect(s.written.get("calendar:Corvanta.ics")).toBe(calendarFile(calendar, NOW));
    s.failShare();
    await press("Save ICS");
    expect(notice()).toBe("Check the file format or app availability.");
    expect(s.log).toEqual([
      "create calendar:Corvanta.ics",
      "share calendar:Corvanta.ics",
      "delete calendar:Corvanta.ics",
      "create calendar:Corvanta.ics",
      "share calendar:Corvanta.ics",
      "delete calendar:Corvanta.ics",
    ]);
  });

  it("opens the music service's start page and does nothing on a cancelled pick", async () => {
    const s = await setup();
    await press("Open Spotify");
    await press("Import activities");
    expect(s.log).toEqual([`open ${MUSIC_LINK}`]);
    expect(screen.queryByTestId("exchange-notice")).toBeNull();
  });
});
