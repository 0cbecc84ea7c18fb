import { historicalWorkoutName, isUploadableVersion, useCatalog } from "../../src/catalog/index";
import { HistoryScreen } from "../../src/screens/history/HistoryScreen";
import { hrefOf, useScreenNavigation } from "../../src/screens/navigation";

export default function HistoryRoute() {
  const navigation = useScreenNavigation();
  const catalog = useCatalog();
  return (
    <HistoryScreen
      workoutName={historicalWorkoutName(catalog)}
      isUploadableVersion={isUploadableVersion(catalog)}
      onLibrary={() => navigation.replace("/library")}
      onOpen={(rideId) => navigation.push(hrefOf(`/history/${rideId}`, { from: "history" }))}
    />
  );
}
