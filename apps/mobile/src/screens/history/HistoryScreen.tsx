import { getRideFinalizer } from "../../finalizer/index";
import type { RideFinalizer } from "../../finalizer/index";
import { reopenIfFailed } from "../../rider/store";
import { useRiderStore } from "../../rider/index";
import { AccountBackups } from "../../sync/AccountBackups";
import { triggerRideSync, useRideSync } from "../../sync/facade";
import { useFocusCount, useKeyedLoad, useLastSettled } from "../../ui/index";
import { RideHistoryScreen } from "./RideHistoryScreen";
import { loadRideHistory, type RideHistoryLoad } from "./view";

export type HistoryScreenProps = {
  /** The workout's name: undefined while the catalog loads, null when unknown. */
  workoutName: (versionId: string) => string | null | undefined;
  /** Whether the catalog knows the version well enough to upload its rides. */
  isUploadableVersion: (versionId: string) => boolean;
  onLibrary: () => void;
  onOpen: (rideId: string) => void;
  finalizer?: () => Pick<RideFinalizer, "listRides">;
  timeZone?: string;
};

const UNREADABLE: RideHistoryLoad = { kind: "unreadable" };

/** "history/index": the rider's rides with their cloud state and the backups, reloaded on focus; a failed rider store reads as unreadable. */
export function HistoryScreen({
  finalizer = getRideFinalizer,
  isUploadableVersion,
  ...props
}: HistoryScreenProps) {
  const rider = useRiderStore();
  const sync = useRideSync();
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
  // A reload on refocus keeps the list (and its scroll) until it settles.
  const kept = useLastSettled(state, partition);
  const load = rider.kind === "loading" ? null : rider.kind === "failed" ? UNREADABLE : kept;
  return (
    <RideHistoryScreen
      {...props}
      load={load}
      sync={sync}
      cloudContext={{
        isUploadableVersion,
        ftpRecords: rider.kind === "ready" ? rider.ftpRecords : [],
      }}
      onCloudRetry={() => triggerRideSync("retry")}
      backups={<AccountBackups workoutName={props.workoutName} />}
      onRetry={() => {
        void reopenIfFailed(rider);
        retry();
      }}
    />
  );
}
