import { useParams, useSearchParams } from "react-router";
import { useCatalog } from "../../../src/catalog/index";
import { parsePreflightVersionId } from "../../../src/preflight/index";
import { useCurrentFtp } from "../../../src/rider/index";
import { WorkoutDetailScreen } from "../../../src/screens/library/WorkoutDetail";
import { hrefOf, useScreenNavigation } from "../../../src/screens/navigation";

export default function WorkoutDetailRoute() {
  const { versionId } = useParams();
  const [query] = useSearchParams();
  const navigation = useScreenNavigation();
  const catalog = useCatalog();
  const ftp = useCurrentFtp();
  return (
    <WorkoutDetailScreen
      source={catalog.kind === "ready" ? catalog.source : null}
      catalogLoading={catalog.kind === "loading"}
      versionId={parsePreflightVersionId(versionId)}
      saved={query.get("saved") === "1"}
      ftpWatts={ftp?.ftpWatts ?? null}
      onStart={(id) => navigation.push(`/preflight/${id}`)}
      onFtp={() => navigation.push(hrefOf("/settings", { section: "ftp" }))}
      onRemoved={() => navigation.back("/library")}
    />
  );
}
