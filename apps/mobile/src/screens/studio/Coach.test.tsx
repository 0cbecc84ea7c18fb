import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { memoryLocalStore } from "@corvanta/test-support";
import type { BoundSession } from "../../auth/types";
import { createVoiceCoachDocumentStore } from "../../coach/document";
import type { CallFunction } from "../../generated/calls";
import { readProgram } from "../../program/document";
import { review, rideAt } from "../../program/testing";
import { openLocalStore } from "../../storage/open";
import { DEFAULT_INTERFACE_LOCALE, setInterfaceLocaleProvider } from "../../strings/locale";
import { coachMemory } from "./Coach";
import { studioCoachPorts } from "./coachPorts";
import type { EditorWorkouts } from "./Editor";
import type { StudioPorts } from "./ports";
import { Studio } from "./Studio";
import { studioSource } from "./testing";

const TODAY = "2025-03-26";
const NOW = new Date("2025-03-26T09:00:00Z");
const ACCOUNT = "0194a000-0000-7000-8000-00000000a001";

describe("coachMemory", () => {
  const best = (watts: number) =>
    review(null, { best: [{ seconds: 300, watts, start: 0 }], valid: 0 });
  const shortRide = (at: string) => rideAt(at, 30, { plannedSeconds: 3600 });
  it.each([
    ["no rides", [], new Map(), "", { count: 0, ftp: null, fiveMinutes: null, advice: "none" }],
    [
      "rides before 30 days or before the cleared memory are left out",
      [
        rideAt("2025-02-24T10:00:00Z"),
        rideAt("2025-03-10T10:00:00Z"),
        rideAt("2025-03-20T10:00:00Z"),
      ],
      new Map(),
      "2025-03-15T00:00:00.000Z",
      { count: 1, advice: "repeat" },
    ],
    [
      "two hard efforts win over shortened rides",
      [shortRide("2025-03-20T10:00:00Z"), shortRide("2025-03-21T10:00:00Z")],
      "hard",
      "",
      { count: 2, shortened: 2, hard: 2, advice: "hard" },
    ],
    [
      "more than one shortened ride",
      [shortRide("2025-03-20T10:00:00Z"), shortRide("2025-03-21T10:00:00Z")],
      new Map(),
      "",
      { shortened: 2, hard: 0, advice: "shorter" },
    ],
  ] as const)("%s", (_, rides, reviewsOf, since, expected) => {
    const reviews =
      reviewsOf === "hard" ? new Map(rides.map((r) => [r.rideId, review(8)])) : reviewsOf;
    expect(coachMemory(rides, reviews, since, TODAY)).toMatchObject(expected);
  });

  it("reads FTP oldest to newest whatever the order, and the best 5-minute effort", () => {
    const newest = rideAt("2025-03-24T10:00:00Z", 60, { ftpWatts: 262 });
    const oldest = rideAt("2025-03-01T10:00:00Z", 60, { ftpWatts: 240 });
    const middle = rideAt("2025-03-12T10:00:00Z", 60, { ftpWatts: 250 });
    const reviews = new Map([
      [newest.rideId, best(280)],
      [middle.rideId, best(301)],
    ]);
    expect(coachMemory([newest, middle, oldest], reviews, "", TODAY)).toMatchObject({
      count: 3,
      ftp: { oldest: 240, newest: 262 },
      fiveMinutes: 301,
    });
  });
});

const USAGE = {
  resets: "2025-04-01",
  budgetMicros: 1_000,
  spentMicros: 0,
  features: Object.fromEntries(
    ["generate_workout", "analyze_ride", "coach_session_open", "coach_session_speak"].map((f) => [
      f,
      {
        enabled: f !== "analyze_ride",
        limit: 10,
        used: 3,
        micros: 0,
        reserveMicros: 10,
        failed: 0,
        pending: 0,
        estimated: 0,
      },
    ]),
  ),
};

async function setup({ signedIn = true, usage = USAGE as unknown, accept = true } = {}) {
  const store = await openLocalStore(memoryLocalStore().deps);
  if (!store.ok) throw new Error("store");
  const partition = store.partition;
  const voiceCoach = createVoiceCoachDocumentStore();
  await voiceCoach.openVoiceCoachNotice(partition);
  let current = true;
  const session = { accountId: ACCOUNT, client: {}, isCurrent: () => current } as BoundSession;
  const calls: string[] = [];
  const alerts: string[] = [];
  const caller = (): CallFunction => async (name) => {
    calls.push(name);
    return { ok: true, data: usage };
  };
  const coach = studioCoachPorts({
    Alert: {
      alert: (title, _message, buttons = []) => {
        alerts.push(title);
        buttons.find((b) => (b.style === "cancel") !== accept)?.onPress?.();
      },
    },
    session: () => (signedIn ? session : null),
    account: () => (signedIn ? ACCOUNT : null),
    subscribe: () => () => undefined,
    voiceCoach,
    caller,
  });
  const ports = { now: () => NOW.getTime() } as StudioPorts;
  render(
    <Studio
      heading="Today"
      partition={partition}
      source={studioSource([], new Map())}
      rides={[rideAt("2025-03-20T10:00:00Z", 30, { plannedSeconds: 3600 })]}
      options={{ suggestions: [], recent: [] }}
      now={NOW}
      open={() => undefined}
      ports={ports}
      coach={coach}
      workouts={{} as EditorWorkouts}
    />,
  );
  await act(async () => {});
  return { partition, voiceCoach, calls, alerts, retire: () => (current = false) };
}

const press = (name: string) =>
  act(async () => fireEvent.click(screen.getByRole("button", { name })));
const openSheet = async (item: string) => {
  await press("More");
  await act(async () => fireEvent.click(screen.getByText(item)));
  await act(async () => {});
};

describe("the coach and usage sheets", () => {
  beforeEach(() => setInterfaceLocaleProvider(() => "en"));
  afterEach(() => {
    cleanup();
    setInterfaceLocaleProvider(() => DEFAULT_INTERFACE_LOCALE);
  });

  it("saves the memory switch, style, voice, cues and preference in the program", async () => {
    const s = await setup();
    await openSheet("Coach");
    expect(screen.queryByTestId("coach-memory")).toBeNull();
    await press("Use memory");
    expect(screen.getByTestId("coach-advice").textContent).toBe(
      "Repeat a reference workout to compare intervals.",
    );
    await press("Minimal");
    await press("Alloy");
    await press("Interval changes");
    await press("Ghost Rider");
    await act(async () =>
      fireEvent.change(screen.getByLabelText("Preferences and useful cues"), {
        target: { value: "Short cues, please" },
      }),
    );
    await press("Save preferences");
    expect(await readProgram(s.partition)).toMatchObject({
      memory: 1,
      style: "minimal",
      voice: "alloy",
      cues: 0,
      comments: 1,
      ghost: 1,
      preference: "Short cues, please",
    });
    await press("Clear memory and exclude prior history");
    expect(await readProgram(s.partition)).toMatchObject({
      memory: 0,
      preference: "",
      since: NOW.toISOString(),
    });
  });

  it("turns the AI welcome on after the alert and off again", async () => {
    const s = await setup();
    await openSheet("Coach");
    expect(s.calls).toEqual(["generate-workout/usage"]);
    await press("Enable AI welcome");
    expect(s.alerts).toEqual(["OpenAI welcome"]);
    expect(s.voiceCoach.welcomeEnabled()).toBe(true);
    const written = await s.partition.voiceCoach.read();
    expect(written.ok && written.value.welcomeVersion).toBe("voice-welcome-v1");
    await press("Turn off AI welcome");
    expect(s.voiceCoach.welcomeEnabled()).toBe(false);
  });

  it.each([
    ["a cancelled alert", { accept: false }, false, "Enable AI welcome", null],
    [
      "a session retired before the confirmation",
      {},
      true,
      "Enable AI welcome",
      "Change not saved. Try again.",
    ],
  ])("keeps the welcome off after %s", async (_, options, retire, button, text) => {
    const s = await setup(options);
    await openSheet("Coach");
    if (retire) s.retire();
    await press(button);
    expect(s.voiceCoach.welcomeEnabled()).toBe(false);
    expect(text === null || screen.getByText(text) !== null).toBe(true);
  });

  it.each([
    [{ signedIn: false }, "Requires an account with voice coach access."],
    [{ usage: { broken: true } }, "Could not check your access."],
  ])("explains why the welcome cannot be turned on (%o)", async (options, text) => {
    await setup(options);
    await openSheet("Coach");
    expect(screen.getByText(text)).toBeTruthy();
    expect(
      screen.getByRole("button", { name: "Enable AI welcome" }).getAttribute("aria-disabled"),
    ).toBe("true");
  });

  it("shows the usage of the enabled features and opens the coach settings", async () => {
    await setup();
    await openSheet("Usage");
    expect(screen.getByText("Workout designs")).toBeTruthy();
    expect(screen.queryByText("Ride analyses")).toBeNull();
    expect(screen.getAllByText("7 / 10")).toHaveLength(3);
    await press("Coach settings");
    expect(screen.getByText("Hybrid coach")).toBeTruthy();
  });

  it("asks a signed-out rider to sign in, without calling the backend", async () => {
    const s = await setup({ signedIn: false });
    await openSheet("Usage");
    expect(screen.getByText("Sign in to view your usage.")).toBeTruthy();
    expect(s.calls).toEqual([]);
  });
});
