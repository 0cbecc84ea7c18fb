import { useEffect, useMemo, useState } from "react";
import type { AnalysisRequestPorts } from "../../analysis/AnalysisRequest";
import type { DeleteOutcome, RideFinalizer, RideFitFiles } from "../../finalizer/index";
import type { Partition } from "../../rider/partition";
import type { LocalRide } from "../../rider/schemas";
import { useStrings } from "../../strings/index";
import { createShareRunner, useDeleteRunner, useKeyedLoad, type ShareState } from "../../ui/index";
import { Analysis } from "./Analysis";
import { reviewedRide } from "./analysis";
import { RideResults, RideResultsScreen } from "./RideResults";
import {
  loadRideResults,
  parseResultsOrigin,
  resultsOriginPolicy,
  type RideResultsLoad,
} from "./view";
import { getRideFinalizer, getRideFitFiles, readReview } from "../../finalizer/index";
import { useRiderStore } from "../../rider/index";
import { reopenIfFailed } from "../../rider/store";

/** The rider store as the results route needs it. */
export type ResultsRider =
  | { readonly kind: "loading" }
  | { readonly kind: "failed"; readonly reopen: () => void }
  | { readonly kind: "ready"; readonly partition: Partition };

/** Where the results route can go. */
export interface ResultsNavigation {
  canGoBack(): boolean;
  back(): void;
  toLibrary(): void;
  toFtpSettings(): void;
  /** Lets the screen take back presses while the handler is set; the result removes it. */
  overrideBack?(handler: () => boolean): () => void;
}

export type ResultsRouteProps = {
  rideId: string;
  from?: string;
  effort?: string;
  rider: ResultsRider;
  finalizer: Pick<RideFinalizer, "findRide" | "deleteRide">;
  fitFiles: Pick<RideFitFiles, "status" | "uri">;
  /** The workout's name: undefined while the catalog loads, null when unknown. */
  workoutName: (versionId: string) => string | null | undefined;
  /** What the AI ride analysis of a ride of the partition reaches. */
  analysisPorts: (partition: Partition) => AnalysisRequestPorts;
  /** The native FIT save, when the platform can share; true when saved. */
  saveFit?: (uri: string, ride: LocalRide) => Promise<boolean>;
  navigation: ResultsNavigation;
  announce?: (text: string) => void;
  timeZone?: string;
};

const UNREADABLE: RideResultsLoad = { kind: "unreadable" };

/** Loads a ride with its reviewed figures and drives done, share and (from history) delete. */
export function ResultsRoute({
  rideId,
  from,
  effort,
  rider,
  finalizer,
  fitFiles,
  workoutName,
  analysisPorts,
  saveFit,
  navigation,
  announce,
  timeZone,
}: ResultsRouteProps) {
  const r = useStrings().results;
  const policy = resultsOriginPolicy(parseResultsOrigin(from));
  const partition = rider.kind === "ready" ? rider.partition : null;
  const requestPorts = useMemo(
    () => (partition === null ? null : analysisPorts(partition)),
    [partition, analysisPorts],
  );
  const { state, retry } = useKeyedLoad<RideResultsLoad>(
    async () => {
      if (partition === null) return UNREADABLE;
      const load = await loadRideResults(
        { findRide: (id) => finalizer.findRide(id), fitFiles },
        rideId,
      );
      if (load.kind !== "ready") return load;
      const review = await readReview(partition, rideId).catch(() => null);
      return { ...load, ride: reviewedRide(load.ride, review?.summary ?? null) };
    },
    `${rideId}#${rider.kind}`,
    UNREADABLE,
    partition,
  );
  const load = rider.kind === "loading" ? null : rider.kind === "failed" ? UNREADABLE : state;
  const [deletion, deleter] = useDeleteRunner();
  const [sharing, setSharing] = useState<ShareState>({ sharing: false, failed: false });
  const [share] = useState(() =>
    createShareRunner<string, LocalRide>(
      {
        share: async (uri, ride) => {
          if (saveFit === undefined || !(await saveFit(uri, ride))) throw new Error("not saved");
        },
      },
      setSharing,
    ),
  );
  useEffect(() => {
    if (!policy.interceptsBack || navigation.overrideBack === undefined) return;
    return navigation.overrideBack(() => {
      navigation.toLibrary();
      return true;
    });
  }, [policy.interceptsBack, navigation]);
  const effortSeconds = effort !== undefined && /^\d+$/.test(effort) ? Number(effort) : null;
  const done = () =>
    policy.returnsBelow && navigation.canGoBack() ? navigation.back() : navigation.toLibrary();
  const retryLoad = () => {
    if (rider.kind === "failed") rider.reopen();
    retry();
  };
  const name = load?.kind === "ready" ? workoutName(load.ride.workoutVersionId) : null;
  return (
    <RideResultsScreen load={load} name={name} onRetry={retryLoad} onLibrary={navigation.toLibrary}>
      {(ride, fitUri, shownName) => (
        <RideResults
          ride={ride}
          name={shownName}
          timeZone={timeZone}
          canDelete={policy.canDelete}
          canShare={saveFit !== undefined && fitUri !== null}
          fitUnavailable={fitUri === null}
          deletion={deletion}
          sharing={sharing}
          analysis={
            partition !== null && requestPorts !== null ? (
              <Analysis
                ride={ride}
                partition={partition}
                effort={effortSeconds}
                name={shownName}
                requestPorts={requestPorts}
              />
            ) : null
          }
          onDone={done}
          onShare={() => fitUri !== null && void share(fitUri, ride)}
          onOpenProfile={navigation.toFtpSettings}
          onDeleteRequest={() => deleter.request()}
          onDeleteCancel={() => deleter.cancel()}
          onDeleteConfirm={() =>
            void deleter.confirm<DeleteOutcome>(
              () => finalizer.deleteRide(ride.rideId),
              (outcome) => {
                announce?.(outcome === "cleanup-pending" ? r.deletedPending : r.deleted);
                done();
              },
            )
          }
        />
      )}
    </RideResultsScreen>
  );
}

// The current partition's finalizer and FIT files, looked up at each call: none exist before the rider store is ready.
const PRODUCT_FINALIZER: ResultsRouteProps["finalizer"] = {
  findRide: async (rideId) => getRideFinalizer().findRide(rideId),
  deleteRide: async (rideId) => getRideFinalizer().deleteRide(rideId),
};
const PRODUCT_FIT_FILES: ResultsRouteProps["fitFiles"] = {
  status: async (ride) => getRideFitFiles().status(ride),
  uri: (ride) => getRideFitFiles().uri(ride),
};

/** The results route over the product's rider store, finalizer and FIT files. */
export function ProductResultsRoute(
  props: Omit<ResultsRouteProps, "rider" | "finalizer" | "fitFiles">,
) {
  const state = useRiderStore();
  const rider: ResultsRider =
    state.kind === "ready"
      ? { kind: "ready", partition: state.partition }
      : state.kind === "failed"
        ? { kind: "failed", reopen: () => void reopenIfFailed(state) }
        : { kind: "loading" };
  return (
    <ResultsRoute
      {...props}
      rider={rider}
      finalizer={PRODUCT_FINALIZER}
      fitFiles={PRODUCT_FIT_FILES}
    />
  );
}
