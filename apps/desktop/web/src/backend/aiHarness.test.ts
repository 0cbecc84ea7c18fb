// @vitest-environment node
// The AI services through corvanta-harness in front of the fake backend.
import { afterEach, expect, it } from "vitest";
import { sha256Bytes, sha256Text } from "@corvanta/domain";
import { analysisInput, interpret } from "@corvanta/mobile/analysis";
import { createSupabaseRideSyncRemote } from "@corvanta/mobile/backend";
import {
  checkCoachAccess,
  loadConsumption,
  openCoachSession,
  speakCoachCue,
} from "@corvanta/mobile/coach";
import {
  checkGenerationAccess,
  createErrorText,
  createGeneratedActions,
  createGeneratedQueueHooks,
  createGeneratedStore,
  functionCaller,
  generateWorkout,
} from "@corvanta/mobile/generated";
import type { Partition } from "@corvanta/mobile/rider";
import { getStrings } from "@corvanta/mobile/strings";
import { allOf, describeWith, harness, testPki } from "@corvanta/test-support";
import { createNativeLocalStoreDependencies } from "../ports/localStore";
import { startAuthRig, type AuthRig } from "../auth/testing";

const EMAIL = "rider@example.com";
const PASSWORD = "long password";
const REQUEST = "45 minutes in zone 2 with three one-minute intervals";
const OFFER = "v=0\r\no=- 7 7 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n";
const RIDE_STATE = "Estado de la rodada: rodando. Transcurrido 1:00, restante 9:00, total 10:00.";
const WELCOME =
  '{"durationSeconds":600,"intervals":3,"targetWatts":150,"targetFtpPercent":60,"style":"professional"}';

const rigs: AuthRig[] = [];
afterEach(async () => {
  for (const rig of rigs.splice(0)) await rig.close();
});

async function until(test: () => boolean, ms = 10_000): Promise<void> {
  const end = Date.now() + ms;
  while (!test()) {
    if (Date.now() > end) throw new Error("timed out");
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

async function signedIn(options: Parameters<typeof startAuthRig>[0] = {}) {
  const rig = await startAuthRig(options);
  rigs.push(rig);
  await rig.store.start();
  if (options.backend === undefined) rig.backend.addUser(EMAIL, PASSWORD);
  await until(
    () =>
      rig.store.getSnapshot().status === "signedOut" &&
      rig.rider.getRiderStoreState().kind === "ready",
  );
  await rig.store.signIn(EMAIL, PASSWORD);
  await until(
    () => rig.store.getSnapshot().status === "signedIn" && rig.store.boundSession() !== null,
  );
  const session = rig.store.boundSession()!;
  const state = rig.rider.getRiderStoreState();
  if (state.kind !== "ready") throw new Error("rider store not ready");
  return {
    rig,
    session,
    partition: state.partition as Partition,
    call: functionCaller(session.client),
  };
}

describeWith("AI services through the host", allOf(harness(), testPki()), () => {
  it("sends every AI function with the real bearer through the allow-list", async () => {
    const { rig, session, partition, call } = await signedIn();
    const options = { newId: () => "0190a000-0000-7000-8000-000000000001", sha256: sha256Text };
    expect((await generateWorkout(call, REQUEST, options)).ok).toBe(true);
    expect(await checkGenerationAccess(call)).toBe(true);
    const summary = {
      intervals: [],
      trace: [],
      best: [],
      changes: [],
      zones: [],
      drift: null,
      valid: 600,
      matched: 500,
    };
    const analysis = await interpret({
      call,
      partition,
      session,
      input: analysisInput(summary, 600, "es-MX"),
    });
    expect(analysis.ok).toBe(true);
    expect(await loadConsumption(call)).not.toBeNull();
    expect(await checkCoachAccess(call)).toBe(true);
    expect(
      (
        await openCoachSession(
          call,
          { offer: OFFER, rideState: RIDE_STATE, history: [] },
          { english: false },
        )
      ).ok,
    ).toBe(true);
    expect((await speakCoachCue(call, WELCOME, { english: false, voice: null })).ok).toBe(true);

    const live = rig.backend.liveSessions().map((s) => s.access);
    const functions = rig.backend.calls.filter((c) => c.path.startsWith("/functions/v1/"));
    expect(functions.map((c) => c.path).sort()).toEqual(
      [
        "coach-session",
        "coach-session/access",
        "coach-session/speak",
        "generate-workout",
        "generate-workout/access",
        "generate-workout/analyze-ride",
        "generate-workout/usage",
      ].map((name) => `/functions/v1/${name}`),
    );
    for (const c of functions) {
      expect(c.status).toBe(200);
      expect(live).toContain(c.headers.authorization?.slice("Bearer ".length));
    }
  });

  it("shows a 429's retry-after as hours in the limit text", async () => {
    const { rig, call } = await signedIn();
    rig.backend.script("POST /functions/v1/generate-workout", {
      status: 429,
      json: { error: { code: "rate_limited" } },
      headers: { "retry-after": "7200" },
      times: 1,
    });
    const result = await generateWorkout(call, REQUEST, {
      newId: () => "0190a000-0000-7000-8000-000000000001",
      sha256: sha256Text,
    });
    expect(result.ok).toBe(false);
    if (result.ok) return;
    expect(createErrorText(result.failure, getStrings("en"))).toBe(
      "You reached the limit of 10 designs. You can design another in 2 h.",
    );
  });

  it("pulls a workout saved under one data directory into a fresh one", async () => {
    const first = await signedIn();
    const designed = await generateWorkout(first.call, REQUEST, {
      newId: () => "0190a000-0000-7000-8000-0000000000a1",
      sha256: sha256Text,
    });
    if (!designed.ok) throw new Error("no design");
    const device = (partition: Partition, rig: AuthRig) => {
      const store = createGeneratedStore();
      const local = createNativeLocalStoreDependencies(rig.host.invoke);
      const actions = createGeneratedActions({
        store,
        clock: local.clock,
        triggerRideSync: () => undefined,
        localStore: local,
      });
      const hooks = createGeneratedQueueHooks(
        { store, sha256: sha256Text, nowMs: () => Date.now() },
        partition,
      );
      return { store, actions, hooks };
    };
    const a = device(first.partition, first.rig);
    await a.store.openGeneratedWorkouts(first.partition);
    expect(await a.actions.save(designed.workout)).toBe(true);
    const remoteA = createSupabaseRideSyncRemote(first.session.client, { sha256Bytes });
    expect(await a.hooks.sync(remoteA, first.session.accountId)).toEqual({ ok: true, value: null });
    expect(a.store.getGeneratedSnapshot().workouts.map((w) => w.state)).toEqual(["synced"]);

    const second = await signedIn({ backend: first.rig.backend });
    const b = device(second.partition, second.rig);
    await b.store.openGeneratedWorkouts(second.partition);
    expect(b.store.getGeneratedSnapshot().workouts).toEqual([]);
    const remoteB = createSupabaseRideSyncRemote(second.session.client, { sha256Bytes });
    expect(await b.hooks.sync(remoteB, second.session.accountId)).toEqual({ ok: true, value: null });
    const [pulled] = b.store.getGeneratedSnapshot().workouts;
    expect([pulled?.id, pulled?.state, pulled?.content]).toEqual([
      designed.workout.id,
      "synced",
      designed.workout.content,
    ]);
  });
});
