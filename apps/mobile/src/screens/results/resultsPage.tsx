import { useCallback } from "react";
import { useParams, useSearchParams } from "react-router";
import { analysisRequestPorts, confirmWithAlert } from "../../analysis/index";
import { historicalWorkoutName, useCatalog } from "../../catalog/index";
import type { Partition } from "../../rider/partition";
import { useAppPorts } from "../../shell/index";
import { hrefOf, useScreenNavigation } from "../navigation";
import { ProductResultsRoute } from "./ResultsRoute";

/** The results route as both "(library)/results/[rideId]" and "history/[rideId]" show it. */
export function ResultsPage() {
  const { rideId = "" } = useParams();
  const [query] = useSearchParams();
  const navigation = useScreenNavigation();
  const catalog = useCatalog();
  const ports = useAppPorts();
  const analysisPorts = useCallback(
    (partition: Partition) => analysisRequestPorts(partition, confirmWithAlert(ports.Alert)),
    [ports.Alert],
  );
  // The native save resolves when saved or dismissed and throws when it fails.
  const saveFit = useCallback(
    (uri: string) => ports.files.shareAsync(uri).then(() => true),
    [ports.files],
  );
  return (
    <ProductResultsRoute
      rideId={rideId}
      from={query.get("from") ?? undefined}
      effort={query.get("effort") ?? undefined}
      workoutName={historicalWorkoutName(catalog)}
      analysisPorts={analysisPorts}
      saveFit={saveFit}
      announce={(text) => ports.Alert.alert(text)}
      navigation={{
        canGoBack: () => navigation.hasBelow,
        back: () => void navigation.back("/library"),
        toLibrary: () => navigation.replace("/library"),
        toFtpSettings: () => navigation.push(hrefOf("/settings", { section: "ftp" })),
        overrideBack: navigation.overrideBack,
      }}
    />
  );
}
