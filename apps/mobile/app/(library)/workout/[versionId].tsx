import { useParams, useSearchParams } from "react-router";
import { useCatalog } from "../../../src/catalog/index";
import { generatedActions } from "../../../src/generated/index";
import { parsePreflightVersionId } from "../../../src/preflight/index";
import { useCurrentFtp, useRiderStore } from "../../../src/rider/index";
import { WorkoutDetailScreen } from "../../../src/screens/library/WorkoutDetail";
import { hrefOf, useScreenNavigation } from "../../../src/screens/navigation";
import { Favorite } from "../../../src/screens/studio/Favorite";

export default function WorkoutDetailRoute() {
  const { versionId } = useParams();
  const [query] = useSearchParams();
  const navigation = useScreenNavigation();
  const catalog = useCatalog();
  const rider = useRiderStore();
  const ftp = useCurrentFtp();
  return (
    <WorkoutDetailScreen
      source={catalog.kind === "ready" ? catalog.source : null}
      catalogLoading={catalog.kind === "loading"}
      versionId={parsePreflightVersionId(versionId)}
      saved={query.get("saved") === "1"}
      ftpWatts={ftp?.ftpWatts ?? null}
      favorite={(detail) =>
        rider.kind === "ready" ? (
          <Favorite
            partition={rider.partition}
            version={detail.version.id}
            name={detail.preview.name}
          />
        ) : null
      }
      remove={generatedActions.remove}
      onStart={(id) => navigation.push(`/preflight/${id}`)}
      onFtp={() => navigation.push(hrefOf("/settings", { section: "ftp" }))}
      onRemoved={() => navigation.back("/library")}
    />
  );
}
