import {
  generatedActions,
  requestGeneratedWorkout,
  requestGenerationAccess,
  useGeneratedWorkouts,
} from "../../src/generated/index";
import { useCurrentFtp } from "../../src/rider/index";
import { CreateWorkoutRoute } from "../../src/screens/library/CreateWorkoutRoute";
import { hrefOf, useScreenNavigation } from "../../src/screens/navigation";

const PORTS = {
  actions: generatedActions,
  generate: requestGeneratedWorkout,
  checkAccess: requestGenerationAccess,
};

export default function CreateWorkoutPage() {
  const navigation = useScreenNavigation();
  const ftp = useCurrentFtp();
  return (
    <CreateWorkoutRoute
      generated={useGeneratedWorkouts()}
      ports={PORTS}
      ftpWatts={ftp?.ftpWatts ?? null}
      replace={navigation.replace}
      onLeave={() => void navigation.back("/library")}
      onFtp={() => navigation.push(hrefOf("/settings", { section: "ftp" }))}
    />
  );
}
