import { describe, expect, it } from "vitest";
import { buildGeneratedWorkout } from "./builder";
import type { GenerateResult } from "./calls";
import { createCreateWorkoutFlow, type CreateWorkoutFlowDependencies } from "./flow";
import { sampleDesign, testSha256, workoutId } from "./testing";

const built = buildGeneratedWorkout(sampleDesign(), { id: workoutId(1), sha256: testSha256 });
if (!built.ok) throw new Error("fixture does not build");
const WORKOUT = built.value;

function deferred<T>() {
  let resolve: (value: T) => void = () => undefined;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}
const settle = () => new Promise((r) => setTimeout(r, 0));

function harness(overrides: Partial<CreateWorkoutFlowDependencies> = {}, seen = true) {
  const designs: {
    text: string;
    signal: AbortSignal;
    answer: ReturnType<typeof deferred<GenerateResult>>;
  }[] = [];
  const checks: { signal: AbortSignal; answer: ReturnType<typeof deferred<boolean | null>> }[] = [];
  const saved: string[] = [];
  const saves: ReturnType<typeof deferred<boolean>>[] = [];
  const acks: ReturnType<typeof deferred<boolean>>[] = [];
  const flow = createCreateWorkoutFlow({
    noticeSeen: () => seen,
    acknowledgeNotice: () => {
      acks.push(deferred());
      return acks.at(-1)!.promise;
    },
    generate: (text, signal) => {
      designs.push({ text, signal, answer: deferred() });
      return designs.at(-1)!.answer.promise;
    },
    save: () => {
      saves.push(deferred());
      return saves.at(-1)!.promise;
    },
    onSaved: (id) => saved.push(id),
    checkAccess: (signal) => {
      checks.push({ signal, answer: deferred() });
      return checks.at(-1)!.answer.promise;
    },
    ...overrides,
  });
  return { flow, designs, checks, saved, saves, acks };
}

describe("the create-workout flow", () => {
  it("starts at the notice until it is acknowledged, and keeps it on a failed write", async () => {
    const { flow, acks } = harness({}, false);
    expect(flow.getState()).toEqual({ step: "notice", saving: false, failed: false });
    flow.acknowledge();
    flow.acknowledge();
    expect(acks.length).toBe(1);
    acks[0]!.resolve(false);
    await settle();
    expect(flow.getState()).toEqual({ step: "notice", saving: false, failed: true });
    flow.acknowledge();
    acks[1]!.resolve(true);
    await settle();
    expect(flow.getState()).toEqual({ step: "request", text: "", error: null });
  });

  it("designs with the trimmed text, then saves and opens the saved workout", async () => {
    const { flow, designs, saves, saved } = harness();
    flow.attach();
    flow.design();
    expect(designs).toEqual([]);
    flow.setText("  zone 2 ride  ");
    flow.design();
    expect(flow.getState()).toEqual({ step: "designing", text: "  zone 2 ride  " });
    expect(designs[0]?.text).toBe("zone 2 ride");
    designs[0]!.answer.resolve({ ok: true, workout: WORKOUT });
    await settle();
    expect(flow.getState()).toMatchObject({ step: "preview", workout: WORKOUT, saving: false });
    flow.save();
    flow.another();
    expect(flow.getState()).toMatchObject({ step: "preview", saving: true });
    saves[0]!.resolve(false);
    await settle();
    expect(flow.getState()).toMatchObject({ step: "preview", saving: false, saveFailed: true });
    flow.save();
    saves[1]!.resolve(true);
    await settle();
    expect(saved).toEqual([WORKOUT.id]);
  });

  it.each([
    [{ kind: "not_enabled" }, { step: "notEnabled", text: "ride" }],
    [
      { kind: "limit", retryAfterSeconds: 60 },
      { step: "request", text: "ride", error: { kind: "limit", retryAfterSeconds: 60 } },
    ],
    [{ kind: "no_answer" }, { step: "request", text: "ride", error: { kind: "no_answer" } }],
  ] as const)("leads a failure %o to %o", async (failure, expected) => {
    const { flow, designs } = harness();
    flow.setText("ride");
    flow.design();
    designs[0]!.answer.resolve({ ok: false, failure });
    await settle();
    expect(flow.getState()).toEqual(expected);
    if (expected.step === "request") {
      flow.setText("ride 2");
      expect(flow.getState()).toEqual({ step: "request", text: "ride 2", error: null });
    }
  });

  it("cancels the design on detach, keeps the text and ignores the late answer", async () => {
    const { flow, designs, saved } = harness();
    flow.attach();
    flow.setText("ride");
    flow.design();
    flow.detach();
    expect(designs[0]!.signal.aborted).toBe(true);
    expect(flow.getState()).toEqual({ step: "request", text: "ride", error: null });
    designs[0]!.answer.resolve({ ok: true, workout: WORKOUT });
    await settle();
    expect(flow.getState()).toEqual({ step: "request", text: "ride", error: null });
    expect(saved).toEqual([]);
  });

  it("does not open a workout saved after the screen detached", async () => {
    const { flow, designs, saves, saved } = harness();
    flow.attach();
    flow.setText("ride");
    flow.design();
    designs[0]!.answer.resolve({ ok: true, workout: WORKOUT });
    await settle();
    flow.save();
    flow.detach();
    saves[0]!.resolve(true);
    await settle();
    expect(saved).toEqual([]);
  });

  it.each([
    ["the notice", false, "", { step: "notEnabled", text: "" }],
    ["a request", true, "ride", { step: "notEnabled", text: "ride" }],
  ] as const)("moves %s to not enabled on a definite no", async (_, seen, text, expected) => {
    const { flow, checks } = harness({}, seen);
    if (seen) flow.setText(text);
    flow.attach();
    checks[0]!.answer.resolve(false);
    await settle();
    expect(flow.getState()).toEqual(expected);
  });

  it("keeps the step when access is unknown, and drops an access answer after a design started", async () => {
    const { flow, checks } = harness();
    flow.attach();
    checks[0]!.answer.resolve(null);
    await settle();
    expect(flow.getState().step).toBe("request");
    flow.attach();
    flow.setText("ride");
    flow.design();
    expect(checks[1]!.signal.aborted).toBe(true);
    checks[1]!.answer.resolve(false);
    await settle();
    expect(flow.getState().step).toBe("designing");
  });
});
