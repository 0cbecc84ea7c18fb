import { useEffect, useState, useSyncExternalStore } from "react";
import { generatedWorkoutDetail } from "../../catalog/index";
import type { GeneratedActions } from "../../generated/actions";
import type { GenerateResult } from "../../generated/calls";
import { createCreateWorkoutFlow } from "../../generated/flow";
import { WORKOUT_NOTICE_VERSION } from "../../generated/notices";
import { CreateWorkoutScreen } from "../../generated/screens";
import type { GeneratedSnapshot } from "../../generated/store";
import { useStrings } from "../../strings/index";
import { CenteredMessage, useScreenFocused } from "../../ui/index";
import { hrefOf } from "../navigation";
import { WorkoutDetailBody } from "./WorkoutDetail";

/** What the create-workout route reaches outside itself. */
export interface CreateWorkoutPorts {
  readonly actions: Pick<GeneratedActions, "acknowledgeNotice" | "save">;
  readonly generate: (text: string, signal: AbortSignal) => Promise<GenerateResult>;
  readonly checkAccess: (signal: AbortSignal) => Promise<boolean | null>;
}

export type CreateWorkoutRouteProps = {
  generated: GeneratedSnapshot;
  ports: CreateWorkoutPorts;
  ftpWatts: number | null;
  /** Replaces this route (with the saved workout's detail). */
  replace: (href: string) => void;
  /** Leaves the flow for the library. */
  onLeave: () => void;
  onFtp: () => void;
};

/** "/create-workout": the generated-workout flow once the rider's generated workouts are ready. */
export function CreateWorkoutRoute({ generated, ...visit }: CreateWorkoutRouteProps) {
  const strings = useStrings();
  if (generated.status === "loading") return <CenteredMessage message={strings.loading} />;
  if (generated.status !== "ready")
    return <CenteredMessage message={strings.generated.unavailable} variant="subtitle" />;
  return (
    <CreateWorkoutVisit
      noticeSeen={generated.noticeVersion === WORKOUT_NOTICE_VERSION}
      {...visit}
    />
  );
}

function CreateWorkoutVisit({
  noticeSeen,
  ports,
  ftpWatts,
  replace,
  onLeave,
  onFtp,
}: Omit<CreateWorkoutRouteProps, "generated"> & { noticeSeen: boolean }) {
  const focused = useScreenFocused();
  const [saved, setSaved] = useState<string | null>(null);
  const [flow] = useState(() =>
    createCreateWorkoutFlow({
      noticeSeen: () => noticeSeen,
      acknowledgeNotice: () => ports.actions.acknowledgeNotice(),
      generate: (text, signal) => ports.generate(text, signal),
      save: (workout) => ports.actions.save(workout),
      onSaved: setSaved,
      checkAccess: (signal) => ports.checkAccess(signal),
    }),
  );
  const state = useSyncExternalStore(flow.subscribe, flow.getState);
  useEffect(() => {
    flow.attach();
    return () => flow.detach();
  }, [flow]);
  useEffect(() => {
    if (saved !== null && focused) replace(hrefOf(`/workout/${saved}`, { saved: "1" }));
  }, [saved, focused, replace]);
  return (
    <CreateWorkoutScreen
      actions={flow}
      state={state}
      renderDetail={(workout) => (
        <WorkoutDetailBody
          detail={generatedWorkoutDetail(workout)}
          ftpWatts={ftpWatts}
          onFtp={onFtp}
        />
      )}
      onBackToLibrary={onLeave}
    />
  );
}
