import { useCallback } from "react";
import { useSearchParams } from "react-router";
import { useCatalog } from "../src/catalog/index";
import { getRideFinalizer } from "../src/finalizer/index";
import { parsePreflightVersionId } from "../src/preflight/index";
import { useCurrentFtp, useRiderStore } from "../src/rider/index";
import { hrefOf, useScreenNavigation } from "../src/screens/navigation";
import { RideScreen, type RideWorkout } from "../src/screens/ride/RideScreen";
import { RideStart } from "../src/screens/ride/RideStart";
import { useAppPorts } from "../src/shell/index";

const listRides = () => getRideFinalizer().listRides();

export default function RideRoute() {
  const [query] = useSearchParams();
  const navigation = useScreenNavigation();
  const ports = useAppPorts();
  const catalog = useCatalog();
  const rider = useRiderStore();
  const ftp = useCurrentFtp();
  const source = catalog.kind === "ready" ? catalog.source : null;
  const workout = useCallback(
    async (versionId: string): Promise<RideWorkout | null> => {
      const detail = source?.getVersion(versionId) ?? (await source?.readLocal(versionId)) ?? null;
      return detail === null
        ? null
        : {
            content: detail.content,
            name: detail.preview.name,
            description: detail.preview.description,
          };
    },
    [source],
  );
  const toLibrary = () => navigation.replace("/library");
  const toFtp = () => navigation.push(hrefOf("/settings", { section: "ftp" }));
  return (
    <RideScreen
      versionId={parsePreflightVersionId(query.get("versionId"))}
      catalogLoading={catalog.kind === "loading"}
      workout={workout}
      ftpWatts={ftp?.ftpWatts ?? null}
      onLibrary={toLibrary}
      onResults={(rideId) => navigation.push(hrefOf(`/results/${rideId}`, { from: "cockpit" }))}
      keyboard={ports}
      start={
        <RideStart
          source={source}
          listRides={rider.kind === "ready" ? listRides : null}
          ftpWatts={rider.kind === "ready" ? (ftp?.ftpWatts ?? null) : undefined}
          reloadKey={`${rider.kind === "ready" ? rider.partition.partitionId : rider.kind}#${ftp?.recordId ?? ""}`}
          onLibrary={toLibrary}
          onPrepare={(versionId) => navigation.push(`/preflight/${versionId}`)}
          onFtp={toFtp}
        />
      }
    />
  );
}
