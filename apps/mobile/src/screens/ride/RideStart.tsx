import { StyleSheet, View } from "react-native-web";
import { useStrings } from "../../strings/index";
import { ActionButton, MountainPass, ThemedText, useKeyedLoad } from "../../ui/index";
import { QuickWorkouts, type QuickItem } from "../home/TodayCard";

/** How many starter workouts the start page offers without recent rides. */
export const START_STARTERS = 3;

/** The start page's list: recent workouts, else suggested starters. */
export interface RideStartOptions<P extends QuickItem> {
  readonly recent: readonly P[];
  readonly starters: readonly P[];
}

export type RideStartProps<P extends QuickItem> = {
  /** The rider's FTP; null without one; undefined while the rider store loads. */
  ftpWatts: number | null | undefined;
  /** The local options from the ride history and the catalog; rejects or resolves null when unavailable. */
  loadOptions: (() => Promise<RideStartOptions<P> | null>) | null;
  /** Changes when the list must reload (focus, partition, FTP). */
  reloadKey: string;
  onLibrary: () => void;
  onPrepare: (versionId: string) => void;
  onFtp: () => void;
};

/** The ride tab without a workout: the FTP, the way to the library and workouts to start from. */
export function RideStart<P extends QuickItem>({
  ftpWatts,
  loadOptions,
  reloadKey,
  onLibrary,
  onPrepare,
  onFtp,
}: RideStartProps<P>) {
  const strings = useStrings();
  const { state } = useKeyedLoad<RideStartOptions<P> | null>(
    () => (loadOptions === null ? Promise.resolve(null) : loadOptions()),
    reloadKey,
    null,
    loadOptions,
  );
  const recent = state?.recent ?? [];
  const items = recent.length > 0 ? recent : (state?.starters ?? []).slice(0, START_STARTERS);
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
