import type { RideContent } from "@corvanta/domain";
import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import {
  attachProductCockpit,
  canShowRideStart,
  getCockpitIntentPort,
  getCockpitStore,
  selectCockpit,
  subscribeToFinalization,
  type CockpitScreen,
  type CockpitStore,
} from "../../cockpit/index";
import { cockpitCoach, type CockpitCoach } from "../../coach/current";
import { CoachBand, CoachButton, CoachNoticeModal } from "../../coach/elements";
import { getRideFinalizer, readReview } from "../../finalizer/index";
import type { RideController } from "../../ride/controller";
import type { RideIntent } from "../../ride/intents";
import { useRiderStore } from "../../rider/hooks";
import type { Partition } from "../../rider/partition";
import { getRideSessionHost, type RideSessionHost } from "../../session/native";
import { useStrings } from "../../strings/index";
import { formatDuration, formatTarget } from "../../theme/index";
import { CenteredMessage, RideSurface, TabScreen } from "../../ui/index";
import { documentHasOpenDialog, rideKeyIntent, type RideKeyContext } from "./keyboard";
import { RideTools, type RoadPort } from "./RideTools";
import type { GhostSource } from "./tools";
import { LibraryState, WideCockpit } from "./WideCockpit";

/** A workout the ride tab can show. */
export interface RideWorkout {
  readonly content: RideContent;
  readonly name: string | null;
  readonly description: string | null;
}

export type RideScreenProps = {
  /** The route's version id, already validated; null when the tab was opened from the tab bar. */
  versionId: string | null;
  /** Whether the catalog is still loading. */
  catalogLoading: boolean;
  /** The workout of a version id without the network, or null. */
  workout: (versionId: string) => Promise<RideWorkout | null>;
  ftpWatts: number | null;
  onLibrary: () => void;
  onResults: (rideId: string) => void;
  /** The start page, shown without a workout or ride. */
  start?: React.ReactNode;
  keyboard: Pick<RideKeyContext<RideIntent>, "keyboardControl" | "editable">;
  store?: CockpitStore;
  host?: Pick<RideSessionHost, "attach">;
  coach?: CockpitCoach;
  /** The partition the ride tools read; by default the rider store's, when ready. */
  partition?: Partition | null;
  /** Where the ghost comes from; by default the partition's finalized rides and reviews. */
  ghosts?: GhostSource;
};

type Loaded = { readonly versionId: string; readonly workout: RideWorkout | null };

/** The ride tab: the start page, or the console attached to the ride session for the shown workout. */
export function RideScreen({
  versionId: param,
  catalogLoading,
  workout,
  ftpWatts,
  onLibrary,
  onResults,
  start,
  keyboard,
  store = getCockpitStore(),
  host = getRideSessionHost(),
  coach = cockpitCoach,
  partition: shownPartition,
  ghosts: shownGhosts,
}: RideScreenProps) {
  const strings = useStrings();
  const rider = useRiderStore();
  const partition =
    shownPartition !== undefined ? shownPartition : rider.kind === "ready" ? rider.partition : null;
  const ghosts = useMemo<GhostSource | null>(
    () =>
      shownGhosts ??
      (partition === null
        ? null
        : {
            rides: () => getRideFinalizer().listRides(),
            review: (rideId) => readReview(partition, rideId),
          }),
    [shownGhosts, partition],
  );
  const coachState = useSyncExternalStore(coach.subscribe, coach.getState);
  const snapshot = useSyncExternalStore(store.subscribe, store.getSnapshot);
  const engine = snapshot.engine;
  const versionId = engine?.content.workoutVersionId ?? param;
  const [loaded, setLoaded] = useState<Loaded | null>(null);

  useEffect(() => {
    if (versionId === null) return;
    let live = true;
    workout(versionId).then(
      (found) => live && setLoaded({ versionId, workout: found }),
      () => live && setLoaded({ versionId, workout: null }),
    );
    return () => {
      live = false;
    };
  }, [versionId, workout]);

  const routeWorkout =
    loaded !== null && loaded.versionId === versionId ? loaded.workout : undefined;
  const content = engine?.content ?? routeWorkout?.content ?? null;
  const shownFtp = engine?.ftpWatts ?? ftpWatts;
  const screen: CockpitScreen =
    versionId === null ? "no-workout" : content === null ? "not-found" : "ready";
  const c = strings.cockpit;
  const cue = useMemo(
    () =>
      (s: {
        index: number;
        count: number;
        targetWatts: number | null;
        targetFtpPercent: number | null;
        durationSeconds: number;
      }) =>
        c.cueTemplate(
          s.index,
          s.count,
          formatTarget(s.targetWatts, s.targetFtpPercent ?? Number.NaN),
          formatDuration(s.durationSeconds),
        ),
    [c],
  );
  const view = selectCockpit({ screen, content, ftpWatts: shownFtp, snapshot, cue });

  const controller = useRef<RideController | null>(null);
  const road = useMemo<RoadPort>(
    () => ({
      roadSupported: () => controller.current?.roadSupported() ?? false,
      enableRoad: (hash, grades) => controller.current?.enableRoad(hash, grades) ?? false,
      roadGrade: () => controller.current?.roadGrade() ?? null,
    }),
    [],
  );
  const attachKey = content === null ? null : `${content.workoutVersionId}#${content.contentHash}`;
  const attachContent = useRef(content);
  attachContent.current = content;
  useEffect(() => {
    const request = attachContent.current;
    if (attachKey === null || request === null) return;
    let live = true;
    let handle: { detach(): Promise<void> } | null = null;
    attachProductCockpit(host, request).then(
      (attached) => {
        if (!live) return void attached.detach();
        handle = attached;
        controller.current = attached.controller;
      },
      () => live && store.setRideStatus({ failure: "preflight" }),
    );
    return () => {
      live = false;
      controller.current = null;
      void handle?.detach();
    };
  }, [attachKey, host, store]);

  const summaryName = routeWorkout?.name ?? null;
  const summaryDescription = routeWorkout?.description ?? null;
  useEffect(() => {
    if (summaryName === null && summaryDescription === null) return;
    coach.setWorkoutSummary({ name: summaryName ?? "" });
    return () => coach.setWorkoutSummary(null);
  }, [coach, summaryName, summaryDescription]);

  const results = useRef(onResults);
  results.current = onResults;
  useEffect(() => subscribeToFinalization(store, (rideId) => results.current(rideId)), [store]);

  const dispatch = (intent: RideIntent) => getCockpitIntentPort().dispatch(intent);
  const showStart = screen === "no-workout" && engine === null && canShowRideStart(snapshot);
  const showConsole =
    !(engine === null && catalogLoading) && !showStart && content !== null && !view.terminal;
  const controls = useRef(view.controls);
  controls.current = view.controls;
  useEffect(() => {
    if (!showConsole) return;
    const onKey = (event: KeyboardEvent) => {
      const intent = rideKeyIntent(event, {
        controls: controls.current,
        dialogOpen: documentHasOpenDialog(document),
        ...keyboard,
      });
      if (intent === undefined) return;
      event.preventDefault();
      getCockpitIntentPort().dispatch(intent);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [showConsole, keyboard]);

  const coached = engine !== null && !view.terminal && content !== null;
  if (engine === null && catalogLoading) return <CenteredMessage message={strings.loading} />;
  if (showStart) return <TabScreen>{start}</TabScreen>;
  return (
    <TabScreen>
      <RideSurface>
        {content === null ? (
          <LibraryState
            view={view}
            onLibrary={onLibrary}
            onResults={onResults}
            onRetryResults={() => void controller.current?.retryResults()}
          />
        ) : (
          <WideCockpit
            name={routeWorkout?.name ?? null}
            content={content}
            ftpWatts={shownFtp}
            ftpHint={strings.ftpHint}
            snapshot={snapshot}
            view={view}
            dispatch={dispatch}
            onLibrary={onLibrary}
            onResults={onResults}
            onRetryResults={() => void controller.current?.retryResults()}
            {...(coached
              ? {
                  coachButton: (
                    <CoachButton
                      state={coachState}
                      onPress={coach.tap}
                      conversationSupported={coach.conversationSupported()}
                    />
                  ),
                  coachBand: (
                    <>
                      {partition !== null && ghosts !== null ? (
                        <RideTools
                          key={`${partition.partitionId}#${content.workoutVersionId}#${content.contentHash}`}
                          view={view}
                          content={content}
                          dispatch={dispatch}
                          partition={partition}
                          road={road}
                          ghosts={ghosts}
                          coach={coach}
                        />
                      ) : null}
                      <CoachBand
                        state={coachState}
                        onDismissError={coach.dismissError}
                        onOpenSettings={coach.openSettings}
                      />
                    </>
                  ),
                  coachNotice: coachState.noticeOpen ? (
                    <div className="ride-notice">
                      <CoachNoticeModal
                        state={coachState}
                        onAccept={coach.acceptNotice}
                        onCancel={coach.dismissNotice}
                      />
                    </div>
                  ) : null,
                }
              : {})}
          />
        )}
      </RideSurface>
    </TabScreen>
  );
}
