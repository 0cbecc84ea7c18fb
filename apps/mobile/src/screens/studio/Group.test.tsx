import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invite } from "../../exchange/invitation";
import { DEFAULT_INTERFACE_LOCALE, setInterfaceLocaleProvider } from "../../strings/locale";
import { Group } from "./Group";
import type { PresencePorts } from "./Presence";
import { detailWithHash, studioPreview, studioSource } from "./testing";

const HASH = "ab".repeat(32);
const START = Date.UTC(2025, 2, 30, 8, 0, 0);
const noSession: PresencePorts = { session: () => null, subscribe: () => () => undefined };

function setup() {
  const steady = studioPreview(1, "Steady", 45);
  const generated = studioPreview(2, "Mine", 30, 0.6, "generated");
  const details = new Map([[steady.versionId, detailWithHash(HASH)]]);
  const source = studioSource([steady, generated], details);
  let now = START;
  const shared: string[] = [];
  const opened: string[] = [];
  const ports = {
    now: () => now,
    randomUUID: () => "0f0f0f0f-0f0f-4f0f-8f0f-0f0f0f0f0f0f",
    Share: {
      share: async (content: { message?: string }) => void shared.push(content.message ?? ""),
    },
  };
  const local = {
    suggestions: [
      { item: steady, reason: "fits" as const },
      { item: generated, reason: "fits" as const },
    ],
    recent: [],
  };
  render(
    <Group
      source={source}
      local={local}
      open={(p) => opened.push(p)}
      ports={ports}
      presence={noSession}
    />,
  );
  return { steady, shared, opened, advance: (ms: number) => (now += ms) };
}

const typeCode = (text: string) =>
  fireEvent.change(screen.getByLabelText("Invitation code"), { target: { value: text } });

describe("Group", () => {
  beforeEach(() => {
    setInterfaceLocaleProvider(() => "en");
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    setInterfaceLocaleProvider(() => DEFAULT_INTERFACE_LOCALE);
  });

  it("joins a code of a local workout and counts down every second", async () => {
    const { steady, opened, advance } = setup();
    typeCode(invite(steady.versionId, HASH, START + 10_500, "0f".repeat(16)));
    await act(async () => fireEvent.click(screen.getByText("Join")));
    expect(screen.getByTestId("group-countdown").textContent).toMatch(/ · 11 s$/);
    expect(screen.getByText("Share presence")).toBeTruthy();
    advance(1000);
    await act(async () => vi.advanceTimersByTime(1000));
    expect(screen.getByTestId("group-countdown").textContent).toMatch(/ · 10 s$/);
    advance(20_000);
    await act(async () => vi.advanceTimersByTime(1000));
    expect(screen.getByTestId("group-countdown").textContent).toMatch(/ · 0 s$/);
    expect(screen.queryByText("Share presence")).toBeNull();
    fireEvent.click(screen.getByText("Prepare"));
    expect(opened).toEqual([`/preflight/${steady.versionId}?groupStart=${START + 10_500}`]);
  });

  it.each([
    ["an expired code", (v: string) => invite(v, HASH, START, "0f".repeat(16))],
    [
      "another content hash",
      (v: string) => invite(v, "cd".repeat(32), START + 60_000, "0f".repeat(16)),
    ],
    [
      "a workout never downloaded",
      () => invite("01890a5d-ac96-7bbb-8bcc-000000000099", HASH, START + 60_000, "0f".repeat(16)),
    ],
    ["a malformed code", () => "CV1.nothing"],
  ])("shows the one join message for %s, and typing clears it", async (_name, make) => {
    const { steady } = setup();
    typeCode(make(steady.versionId));
    await act(async () => fireEvent.click(screen.getByText("Join")));
    expect(screen.getByTestId("group-error").textContent).toBe(
      "Expired code, invalid code or session not downloaded.",
    );
    typeCode("x");
    expect(screen.queryByTestId("group-error")).toBeNull();
  });

  it("keeps Join disabled for a blank code", () => {
    setup();
    typeCode("   ");
    expect(screen.getByRole("button", { name: "Join" }).getAttribute("aria-disabled")).toBe("true");
  });

  it("creates a room from a catalog workout, joins it and shares the code", async () => {
    const { steady, shared } = setup();
    expect(screen.getAllByText(/^Invite · /)).toHaveLength(1);
    fireEvent.click(screen.getByText("15 min"));
    await act(async () => fireEvent.click(screen.getByText("Invite · 45 min")));
    const code = `CV1.${steady.versionId}.${HASH}.${START + 900_000}.0f0f0f0f0f0f4f0f8f0f0f0f0f0f0f0f`;
    expect(shared).toEqual([code]);
    expect((screen.getByLabelText("Invitation code") as HTMLInputElement).value).toBe(code);
    expect(screen.getByTestId("group-countdown").textContent).toMatch(/ · 900 s$/);
  });
});
