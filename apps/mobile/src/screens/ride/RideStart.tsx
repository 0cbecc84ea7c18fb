import { StyleSheet, View } from "react-native-web";
import type { RideListing } from "../../finalizer/index";
import type { QuickPreview, QuickSource } from "../../program/options";
import { useStrings } from "../../strings/index";
import {
  ActionButton,
  MountainPass,
  ThemedText,
  useFocusCount,
  useKeyedLoad,
} from "../../ui/index";
import { loadStartOptions, type StartOptions } from "../home/homeLoad";
import { QuickWorkouts, type QuickItem } from "../home/TodayCard";

export type RideStartProps<P extends QuickItem & QuickPreview> = {
  /** The catalog; null while it is not ready. */
  source: QuickSource<P> | null;
  /** The rider's ride list; null while the rider store is not ready. */
  listRides: (() => Promise<RideListing>) | null;
  /** The rider's FTP; null without one; undefined while the rider store loads. */
  ftpWatts: number | null | undefined;
  /** Changes with the partition and the FTP; the list reloads then and on regaining focus. */
  reloadKey: string;
  onLibrary: () => void;
  onPrepare: (versionId: string) => void;
  onFtp: () => void;
};

/** The ride tab without a workout: the FTP, the way to the library and workouts to start from. */
export function RideStart<P extends QuickItem & QuickPreview>({
  source,
  listRides,
  ftpWatts,
  reloadKey,
  onLibrary,
  onPrepare,
  onFtp,
}: RideStartProps<P>) {
  const strings = useStrings();
  const focus = useFocusCount();
  const { state } = useKeyedLoad<StartOptions<P> | null>(
    () =>
      source === null || listRides === null
        ? Promise.resolve(null)
        : loadStartOptions(listRides, source),
    `${reloadKey}#${focus}#${listRides === null ? "" : "rides"}`,
    null,
    source,
  );
  const recent = state?.recent ?? [];
  const items = recent.length > 0 ? recent : (state?.starters ?? []);
  return (
    <View style={styles.column}>
      <View style={styles.title}>
        <ThemedText variant="title" role="heading" aria-level={1} style={styles.grow}>
          {strings.tabs.ride}
        </ThemedText>
        {typeof ftpWatts === "number" ? (
          <ThemedText variant="smallBold">{strings.library.ftpChip(ftpWatts)}</ThemedText>
        ) : null}
      </View>
      <MountainPass />
      <ActionButton label={strings.cockpit.chooseWorkout} stretch onPress={onLibrary} />
      {ftpWatts === null ? (
        <>
          <ThemedText variant="small">{strings.ftpHint}</ThemedText>
          <ActionButton label={strings.preflight.configureFtp} tone="secondary" onPress={onFtp} />
        </>
      ) : ftpWatts !== undefined ? (
        <QuickWorkouts
          title={recent.length > 0 ? strings.home.repeat : strings.library.starterTitle}
          items={items}
          hasFtp
          onStart={onPrepare}
          onFtp={onFtp}
        />
      ) : null}
    </View>
  );
}

const styles = StyleSheet.create({
  column: { width: "100%", maxWidth: 580, alignSelf: "center", padding: 24, gap: 16 },
  title: { flexDirection: "row", alignItems: "center", gap: 12 },
  grow: { flex: 1 },
});
