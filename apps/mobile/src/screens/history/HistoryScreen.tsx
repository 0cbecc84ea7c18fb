import type { ReactNode } from "react";
import { getRideFinalizer } from "../../finalizer/index";
import type { RideFinalizer } from "../../finalizer/index";
import { reopenIfFailed } from "../../rider/store";
import { useRiderStore } from "../../rider/index";
import type { LocalRide } from "../../rider/schemas";
import { useFocusCount, useKeyedLoad } from "../../ui/index";
import { RideHistoryScreen } from "./RideHistoryScreen";
import { loadRideHistory, type RideHistoryLoad } from "./view";

export type HistoryScreenProps = {
  /** The workout's name: undefined while the catalog loads, null when unknown. */
  workoutName: (versionId: string) => string | null | undefined;
  cloudLabel?: (ride: LocalRide) => string;
  backups?: ReactNode;
  cloudHeader?: ReactNode;
  onLibrary: () => void;
  onOpen: (rideId: string) => void;
  finalizer?: () => Pick<RideFinalizer, "listRides">;
};

const UNREADABLE: RideHistoryLoad = { kind: "unreadable" };

/** "history/index": the rider's rides, reloaded on focus; a failed rider store reads as unreadable. */
export function HistoryScreen({ finalizer = getRideFinalizer, ...props }: HistoryScreenProps) {
  const rider = useRiderStore();
  const focus = useFocusCount();
  const partition = rider.kind === "ready" ? rider.partition : null;
  const { state, retry } = useKeyedLoad<RideHistoryLoad>(
    () =>
      partition === null
        ? Promise.resolve(UNREADABLE)
        : loadRideHistory(() => finalizer().listRides()),
    `${rider.kind}#${focus}`,
    UNREADABLE,
    partition,
  );
  const load = rider.kind === "loading" ? null : rider.kind === "failed" ? UNREADABLE : state;
  return (
    <RideHistoryScreen
      {...props}
      load={load}
      onRetry={() => {
        void reopenIfFailed(rider);
        retry();
      }}
    />
  );
}
