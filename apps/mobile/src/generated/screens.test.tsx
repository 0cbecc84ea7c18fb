import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  getStrings,
  notifyInterfaceLocaleChanged,
  setInterfaceLocaleProvider,
} from "../strings/index";
import { buildGeneratedWorkout } from "./builder";
import type { CreateWorkoutState } from "./flow";
import { createErrorText, CreateWorkoutScreen, GeneratedCorruptNotice } from "./screens";
import { sampleDesign, testSha256, workoutId } from "./testing";

beforeEach(() => {
  setInterfaceLocaleProvider(() => "en");
  notifyInterfaceLocaleChanged();
});
afterEach(() => {
  cleanup();
  setInterfaceLocaleProvider(() => "es-MX");
});

const built = buildGeneratedWorkout(sampleDesign(), { id: workoutId(1), sha256: testSha256 });
if (!built.ok) throw new Error("fixture does not build");
const WORKOUT = built.value;
const en = getStrings("en").generated;

function show(state: CreateWorkoutState) {
  const actions = {
    acknowledge: vi.fn(),
    setText: vi.fn(),
    design: vi.fn(),
    save: vi.fn(),
    another: vi.fn(),
  };
  const back = vi.fn();
  render(
    <CreateWorkoutScreen
      actions={actions}
      state={state}
      renderDetail={(w) => <span>detail of {w.name}</span>}
      onBackToLibrary={back}
    />,
  );
  return { actions, back };
}

describe("createErrorText", () => {
  it.each([
    [
      { kind: "limit", retryAfterSeconds: 7_200 },
      "You reached the limit of 10 designs. You can design another in 2 h.",
    ],
    [
      { kind: "limit", retryAfterSeconds: 1_200 },
      "You reached the limit of 10 designs. You can design another in less than an hour.",
    ],
    [
      { kind: "limit", retryAfterSeconds: null },
      "You reached the limit of 10 designs. You can design another later.",
    ],
    [{ kind: "scope" }, en.errorScope],
    [{ kind: "budget" }, en.errorBudget],
    [{ kind: "session" }, en.errorSession],
    [{ kind: "not_enabled" }, en.errorNotEnabled],
    [{ kind: "no_answer" }, en.errorNoAnswer],
    [{ kind: "unavailable" }, en.errorUnavailable],
  ] as const)("%o reads %s", (failure, text) => {
    expect(createErrorText(failure, getStrings("en"))).toBe(text);
  });
});

describe("CreateWorkoutScreen", () => {
  it("shows the notice of the interface locale and accepts it", () => {
    const { actions } = show({ step: "notice", saving: false, failed: true });
    expect(screen.getByRole("heading", { name: "Design workouts with Claude" })).toBeTruthy();
    expect(screen.getByText(en.noticeFailed)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: en.noticeAccept }));
    expect(actions.acknowledge).toHaveBeenCalledOnce();
  });

  it("shows the request with its counter and error, and designs only a non-blank text", () => {
    const { actions } = show({ step: "request", text: "  ", error: { kind: "no_answer" } });
    expect(screen.getByText("2 of 500 characters")).toBeTruthy();
    expect(screen.getByText(en.errorNoAnswer)).toBeTruthy();
    expect(screen.getByRole("button", { name: en.design }).getAttribute("aria-disabled")).toBe(
      "true",
    );
    cleanup();
    const next = show({ step: "request", text: "ride", error: null });
    fireEvent.click(screen.getByRole("button", { name: en.design }));
    expect(next.actions.design).toHaveBeenCalledOnce();
    expect(actions.design).not.toHaveBeenCalled();
  });

  it("shows the request text as the not-enabled heading, as text", () => {
    const { back } = show({ step: "notEnabled", text: "<b>ride</b>" });
    expect(screen.getByRole("heading", { name: "<b>ride</b>" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: en.backToLibrary }));
    expect(back).toHaveBeenCalledOnce();
  });

  it("previews the detail with save and another, both held while saving", () => {
    show({ step: "preview", text: "ride", workout: WORKOUT, saving: true, saveFailed: false });
    expect(screen.getByText("detail of Tempo pairs")).toBeTruthy();
    expect(screen.getByRole("button", { name: en.saving }).getAttribute("aria-disabled")).toBe(
      "true",
    );
    expect(screen.getByRole("button", { name: en.another }).getAttribute("aria-disabled")).toBe(
      "true",
    );
  });
});

describe("GeneratedCorruptNotice", () => {
  it("resets after the question is confirmed, and says when it failed", async () => {
    const reset = vi.fn().mockResolvedValueOnce(false).mockResolvedValueOnce(true);
    render(<GeneratedCorruptNotice reset={reset} />);
    fireEvent.click(screen.getByRole("button", { name: en.corruptAction }));
    expect(screen.getByText(en.corruptQuestion)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: en.corruptCancel }));
    expect(reset).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: en.corruptAction }));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: en.corruptConfirm })));
    expect(reset).toHaveBeenCalledOnce();
    expect(screen.getByText(en.corruptFailed)).toBeTruthy();
  });
});
