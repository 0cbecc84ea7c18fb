import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  getStrings,
  notifyInterfaceLocaleChanged,
  setInterfaceLocaleProvider,
} from "../strings/index";
import { CoachBand, CoachButton, coachErrorText, CoachNoticeModal } from "./elements";
import { INITIAL_COACH_STATE, type CoachState } from "./types";

beforeEach(() => {
  setInterfaceLocaleProvider(() => "en");
  notifyInterfaceLocaleChanged();
});
afterEach(() => {
  cleanup();
  setInterfaceLocaleProvider(() => "es-MX");
});

const en = getStrings("en");
const state = (patch: Partial<CoachState>): CoachState => ({
  ...INITIAL_COACH_STATE,
  access: "enabled",
  ...patch,
});

describe("coachErrorText", () => {
  it.each([
    [
      { kind: "limit", retryAfterSeconds: 7_200 },
      "You reached the daily limit of 30 coach sessions. You can talk again in 2 h.",
    ],
    [
      { kind: "limit", retryAfterSeconds: 30 },
      "You reached the daily limit of 30 coach sessions. You can talk again in less than an hour.",
    ],
    [
      { kind: "limit", retryAfterSeconds: null },
      "You reached the daily limit of 30 coach sessions. You can talk again tomorrow.",
    ],
    [{ kind: "connection_lost" }, en.coach.errors.connectionLost],
    [{ kind: "mic_blocked" }, en.coach.errors.micBlocked],
  ] as const)("%o", (error, text) => {
    expect(coachErrorText(error, en)).toBe(text);
  });
});

describe("the cockpit's coach elements", () => {
  it.each([
    ["unknown access", { access: "unknown" }, null],
    ["no access", { access: "disabled" }, null],
    ["idle", {}, "Talk to the coach"],
    ["listening", { phase: "listening" }, "Stop the coach"],
    ["connecting", { phase: "connecting" }, "Talk to the coach"],
  ] as const)("the button when %s", (_, patch, label) => {
    const onPress = vi.fn();
    render(<CoachButton state={state(patch)} onPress={onPress} />);
    const button = screen.queryByRole("button");
    if (label === null) return expect(button).toBeNull();
    expect(button?.getAttribute("aria-label")).toBe(label);
    fireEvent.click(button!);
    expect(onPress).toHaveBeenCalledOnce();
  });

  it("stays hidden where the web view has no WebRTC", () => {
    render(<CoachButton state={state({})} onPress={vi.fn()} conversationSupported={false} />);
    expect(screen.queryByRole("button")).toBeNull();
  });

  it("shows an error with its actions, else the phase and the coach's words as text", () => {
    const dismiss = vi.fn();
    const settings = vi.fn();
    render(
      <CoachBand
        state={state({ error: { kind: "mic_blocked" } })}
        onDismissError={dismiss}
        onOpenSettings={settings}
      />,
    );
    fireEvent.click(screen.getByRole("button", { name: en.coach.openSettings }));
    fireEvent.click(screen.getByRole("button", { name: en.coach.dismissError }));
    expect([settings.mock.calls.length, dismiss.mock.calls.length]).toEqual([1, 1]);
    cleanup();
    render(
      <CoachBand
        state={state({ phase: "speaking", lastCoachText: "<i>Vas bien</i>" })}
        onDismissError={dismiss}
        onOpenSettings={settings}
      />,
    );
    expect(screen.getByText(en.coach.speaking)).toBeTruthy();
    expect(screen.getByText("<i>Vas bien</i>")).toBeTruthy();
  });

  it("shows the notice while open, saving and failed", () => {
    const accept = vi.fn();
    const cancel = vi.fn();
    render(
      <CoachNoticeModal
        state={state({ noticeOpen: true, noticeFailed: true })}
        onAccept={accept}
        onCancel={cancel}
      />,
    );
    expect(screen.getByRole("heading", { name: "Voice coach" })).toBeTruthy();
    expect(screen.getByText(en.coach.noticeFailed)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: en.coach.noticeAccept }));
    fireEvent.click(screen.getByRole("button", { name: en.coach.noticeCancel }));
    expect([accept.mock.calls.length, cancel.mock.calls.length]).toEqual([1, 1]);
    cleanup();
    render(
      <CoachNoticeModal
        state={state({ noticeOpen: true, noticeSaving: true })}
        onAccept={accept}
        onCancel={cancel}
      />,
    );
    expect(
      screen.getByRole("button", { name: en.coach.noticeSaving }).getAttribute("aria-disabled"),
    ).toBe("true");
  });
});
