import { useMemo } from "react";
import { useCatalog } from "../../catalog/index";
import { getRideFinalizer } from "../../finalizer/index";
import { reopenIfFailed, useCurrentFtp, useRiderStore } from "../../rider/index";
import { createAppStatePort } from "../../session/appState";
import { useAppPorts } from "../../shell/index";
import { useScreenNavigation } from "../navigation";
import { HomeScreen, type HomeRider } from "./HomeScreen";
import { useStudioWiring } from "./studioWiring";

const listRides = () => getRideFinalizer().listRides();

/** The home screen over the application's rider store, catalog, finalizer and host ports. */
export function HomePage() {
  const state = useRiderStore();
  const catalog = useCatalog();
  const ftp = useCurrentFtp();
  const ports = useAppPorts();
  const navigation = useScreenNavigation();
  const studio = useStudioWiring();
  const appState = useMemo(() => createAppStatePort(), []);
  const clock = ports.localStore.clock;
  const now = useMemo(() => () => clock.nowMs(), [clock]);
  const rider: HomeRider =
    state.kind === "ready"
      ? { kind: "ready", partition: state.partition }
      : state.kind === "failed"
        ? { kind: "failed", reopen: () => void reopenIfFailed(state) }
        : { kind: "loading" };
  return (
    <HomeScreen
      rider={rider}
      catalog={catalog}
      ftpWatts={state.kind === "ready" ? (ftp?.ftpWatts ?? null) : null}
      listRides={listRides}
      clock={now}
      appState={appState}
      navigation={navigation}
      studio={studio}
    />
  );
}
