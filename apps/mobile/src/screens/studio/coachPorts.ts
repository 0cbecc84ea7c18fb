import { useSyncExternalStore } from "react";
import type { ConfirmAlert } from "../../analysis/AnalysisRequest";
import { confirmWithAlert } from "../../analysis/current";
import { boundAuthSession, getAuthSnapshot, subscribeAuth } from "../../auth/facade";
import type { BoundSession } from "../../auth/types";
import { loadConsumption, type ConsumptionRecord } from "../../coach/calls";
import { voiceCoachDocument } from "../../coach/current";
import type { VoiceCoachDocumentStore } from "../../coach/document";
import type { UsageState } from "../../coach/hub";
import { functionCaller, type CallFunction } from "../../generated/calls";
import type { AppPorts } from "../../shell/ports";
import { useKeyedLoad } from "../../ui/hooks";

/** What the coach and usage sheets reach: the signed-in account, its usage, the welcome switch's document. */
export interface StudioCoachPorts {
  /** The signed-in account's id, or null; `subscribe` tells when it may have changed. */
  account(): string | null;
  subscribe(listener: () => void): () => void;
  /** The signed-in account's usage record; null when it cannot be read. */
  loadUsage(): Promise<ConsumptionRecord | null>;
  /** True when the bound session is current and of the signed-in account. */
  sessionValid(): boolean;
  readonly confirm: ConfirmAlert;
  /** The open partition's voice-coach document. */
  readonly voiceCoach: VoiceCoachDocumentStore;
}

/** The application's pieces the coach ports are made from; all but `Alert` default to the app's own. */
export interface StudioCoachDependencies {
  readonly Alert: AppPorts["Alert"];
  readonly session?: () => BoundSession | null;
  readonly account?: () => string | null;
  readonly subscribe?: (listener: () => void) => () => void;
  readonly voiceCoach?: VoiceCoachDocumentStore;
  readonly caller?: (session: BoundSession) => CallFunction;
}

/** The coach and usage sheets' ports from the host's alert, the auth facade and the voice-coach store. */
export function studioCoachPorts({
  Alert,
  session = boundAuthSession,
  account = () => getAuthSnapshot().account?.id ?? null,
  subscribe = subscribeAuth,
  voiceCoach = voiceCoachDocument,
  caller = (bound) => functionCaller(bound.client),
}: StudioCoachDependencies): StudioCoachPorts {
  const valid = (): BoundSession | null => {
    const bound = session();
    const signedIn = account();
    return bound !== null && signedIn !== null && bound.isCurrent() && bound.accountId === signedIn
      ? bound
      : null;
  };
  return {
    account,
    subscribe,
    async loadUsage() {
      const bound = valid();
      return bound === null ? null : loadConsumption(caller(bound));
    },
    sessionValid: () => valid() !== null,
    confirm: confirmWithAlert(Alert),
    voiceCoach,
  };
}

/** The signed-in account's usage, loaded once per account and again on `retry`. */
export function useUsage(ports: StudioCoachPorts): { usage: UsageState; retry: () => void } {
  const accountId = useSyncExternalStore(ports.subscribe, ports.account);
  const loaded = useKeyedLoad(
    async () => ({ record: accountId === null ? null : await ports.loadUsage() }),
    accountId ?? "",
    { record: null },
    ports,
  );
  const usage: UsageState =
    accountId === null
      ? { status: "signedOut" }
      : loaded.state === null
        ? { status: "loading" }
        : loaded.state.record === null
          ? { status: "unreadable" }
          : { status: "ready", record: loaded.state.record };
  return { usage, retry: loaded.retry };
}
