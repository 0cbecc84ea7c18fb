import { useCatalog } from "../../src/catalog/index";
import {
  GeneratedCorruptNotice,
  generatedActions,
  useGeneratedWorkouts,
} from "../../src/generated/index";
import { useCurrentFtp, useRiderStore } from "../../src/rider/index";
import { LibraryScreen } from "../../src/screens/library/LibraryScreen";
import { hrefOf, useScreenNavigation } from "../../src/screens/navigation";

export default function LibraryRoute() {
  const navigation = useScreenNavigation();
  const rider = useRiderStore();
  const ftp = useCurrentFtp();
  const generated = useGeneratedWorkouts();
  return (
    <LibraryScreen
      catalog={useCatalog()}
      ftpWatts={rider.kind === "ready" ? (ftp?.ftpWatts ?? null) : undefined}
      onOpen={(versionId) => navigation.push(`/workout/${versionId}`)}
      onFtp={() => navigation.push(hrefOf("/settings", { section: "ftp" }))}
      onCreate={generated.status === "ready" ? () => navigation.push("/create-workout") : undefined}
      corruptNotice={
        generated.status === "corrupt" ? (
          <GeneratedCorruptNotice reset={generatedActions.reset} />
        ) : null
      }
    />
  );
}
