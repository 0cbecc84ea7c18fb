import type { EngineEffect, EngineState } from "@corvanta/domain";
import type { RideJournal } from "../journal";
import { CHECKPOINT_INTERVAL_MS } from "../journal";

/** The serial writer of one ride's journal records and checkpoints; failed for good after one failure. */
export interface RideRecordingWriter {
  record(
    transition: { readonly state: EngineState; readonly effects: readonly EngineEffect[] },
    wallMs: number,
    force: boolean,
    previous: EngineState | null,
  ): void;
  flush(): Promise<boolean>;
  failed(): boolean;
}

const isTerminal = (state: EngineState) => state.phase === "finalized" || state.phase === "discarded";

function secondEndOf(previous: EngineState | null): number | null {
  if (previous === null) return null;
  const anchor = previous.activeTimeAnchorMs ?? previous.countdownEndsAtMs;
  return anchor === null ? null : anchor + 1000 - previous.activeMsIntoSecond;
}

/** Groups the journal effects of one transition by their wall-clock stamp. */
export function stampJournalEffects(
  state: EngineState,
  effects: readonly EngineEffect[],
  wallMs: number,
  previous: EngineState | null,
): { readonly wallMs: number; readonly effects: EngineEffect[] }[] {
  const journal = effects.filter((e) => e.kind === "journalEvent" || e.kind === "journalSample");
  if (journal.length === 0) return [];
  const offset = wallMs - state.lastMonotonicMs;
  let end = secondEndOf(previous);
  const hasSample = journal.some((e) => e.kind === "journalSample");
  let running =
    hasSample && previous !== null
      ? offset + (previous.countdownEndsAtMs ?? previous.lastMonotonicMs)
      : wallMs;
  const groups: { wallMs: number; effects: EngineEffect[] }[] = [];
  for (const effect of journal) {
    if (effect.kind === "journalSample" && end !== null) {
      running = offset + end;
      end += 1000;
    }
    const stamp = Math.round(running);
    const last = groups[groups.length - 1];
    if (last !== undefined && last.wallMs === stamp) last.effects.push(effect);
    else groups.push({ wallMs: stamp, effects: [effect] });
  }
  return groups;
}

/** A writer over the journal; `onFailure` is called once, with the failure's message. */
export function createRideRecordingWriter(
  journal: Pick<RideJournal, "record" | "checkpoint">,
  onFailure: (message: string) => void,
): RideRecordingWriter {
  let chain: Promise<void> = Promise.resolve();
  let broken = false;
  let lastCheckpointMs = 0;

  function fail(message: string): void {
    if (broken) return;
    broken = true;
    try {
      onFailure(message);
    } catch {
      // the writer is failed either way
    }
  }

  function queue(work: () => Promise<string | null>, onThrow: string): void {
    chain = chain.then(async () => {
      if (broken) return;
      let message: string | null;
      try {
        message = await work();
      } catch {
        message = onThrow;
      }
      if (message !== null) fail(message);
    });
  }

  return {
    record(transition, wallMs, force, previous) {
      const { state, effects } = transition;
      for (const group of stampJournalEffects(state, effects, wallMs, previous)) {
        queue(async () => {
          const ack = await journal.record(group.effects, group.wallMs);
          return ack.stalled === null ? null : "Recording stalled.";
        }, "Recording stalled.");
      }
      const eligibilityChanged =
        previous !== null && previous.assessmentEligible !== state.assessmentEligible;
      if (
        !isTerminal(state) &&
        (force ||
          eligibilityChanged ||
          state.lastMonotonicMs - lastCheckpointMs >= CHECKPOINT_INTERVAL_MS)
      ) {
        lastCheckpointMs = state.lastMonotonicMs;
        queue(async () => {
          const answer = await journal.checkpoint(state, wallMs, { force: eligibilityChanged });
          return answer.ok ? null : "Recording checkpoint failed.";
        }, "Recording checkpoint failed.");
      }
    },
    async flush() {
      let seen: Promise<void>;
      do {
        seen = chain;
        await seen;
      } while (seen !== chain);
      return !broken;
    },
    failed: () => broken,
  };
}
