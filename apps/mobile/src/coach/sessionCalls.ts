import type { BoundSession } from "../auth";
import { functionCaller, type CallFunction } from "../generated/calls";
import type { Partition } from "../rider/partition";
import { checkCoachAccess, openCoachSession, speakCoachCue } from "./calls";
import type { CoachCalls } from "./types";

export interface SessionCoachCallsDependencies {
  readonly session: () => BoundSession | null;
  readonly partition: () => Partition | null;
  readonly english: () => boolean;
  readonly caller?: (session: BoundSession) => CallFunction;
}

const noSession = { ok: false, failure: { kind: "session" } } as const;

/**
 * The coach calls for the bound session: each goes out only while the session is current, its account is
 * the partition's bound account and the partition is unchanged; otherwise "session" (access: null).
 */
export function createSessionCoachCalls(deps: SessionCoachCallsDependencies): CoachCalls {
  const callerOf = deps.caller ?? ((session: BoundSession) => functionCaller(session.client));
  async function usable(): Promise<CallFunction | null> {
    const session = deps.session();
    const partition = deps.partition();
    if (session === null || partition === null || !session.isCurrent()) return null;
    const account = await partition.account.read();
    if (!account.ok || account.value?.accountId !== session.accountId) return null;
    if (deps.partition() !== partition || !session.isCurrent()) return null;
    return callerOf(session);
  }
  return {
    async checkAccess(signal) {
      const call = await usable();
      return call === null ? null : checkCoachAccess(call, { signal });
    },
    async openSession(request, signal) {
      const call = await usable();
      return call === null
        ? noSession
        : openCoachSession(call, request, { signal, english: deps.english() });
    },
    async speak(cue, voice, signal) {
      const call = await usable();
      return call === null
        ? noSession
        : speakCoachCue(call, cue, { signal, english: deps.english(), voice });
    },
  };
}
