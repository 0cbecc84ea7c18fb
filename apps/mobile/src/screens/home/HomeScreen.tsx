import { useEffect, useMemo, useRef, useState } from "react";
import { ScrollView, StyleSheet, View, useWindowDimensions } from "react-native-web";
import type { CatalogSource, CatalogState, LibraryPreview } from "../../catalog/index";
import type { RideListing } from "../../finalizer/index";
import { forDuration } from "../../program/options";
import type { Partition } from "../../rider/partition";
import type { AppStatePort } from "../../session/appState";
import type { StackNavigation } from "../../shell/index";
import { useStrings } from "../../strings/index";
import { plannedProfileBuckets, splitPanes } from "../../theme/index";
import {
  ActionButton,
  Card,
  CenteredMessage,
  ThemedText,
  useFocusCount,
  useKeyedLoad,
  useLastSettled,
  useScreenFocused,
} from "../../ui/index";
import { hrefOf } from "../navigation";
import { Studio } from "../studio/Studio";
import { WeekCard } from "../studio/WeekCard";
import { loadHome, type HomeLoad } from "./homeLoad";
import type { StudioWiring } from "./studioWiring";
import { DEFAULT_TODAY_MINUTES, type TodayChoice } from "./today";
import { QuickWorkouts, TodayCard } from "./TodayCard";

/** How often the home screen's clock is read again while it has the focus. */
export const HOME_CLOCK_MS = 60_000;
/** Buckets of a generated workout's planned profile on the today card. */
export const TODAY_PROFILE_BUCKETS = 48;

/** The rider store as the home screen needs it. */
export type HomeRider =
  | { readonly kind: "loading" }
  | { readonly kind: "failed"; readonly reopen: () => void }
  | { readonly kind: "ready"; readonly partition: Partition };

export type HomeScreenProps = {
  rider: HomeRider;
  catalog: CatalogState;
  ftpWatts: number | null;
  /** The finalizer's ride list of the rider's partition. */
  listRides: () => Promise<RideListing>;
  clock: () => number;
  appState: Pick<AppStatePort, "subscribe">;
  navigation: Pick<StackNavigation, "push" | "replace">;
  studio: StudioWiring;
};

type Load = HomeLoad<LibraryPreview>;
type Inputs = { readonly partition: Partition; readonly source: CatalogSource };

const UNREADABLE: Load = { kind: "unreadable" };
const FTP_SETTINGS = hrefOf("/settings", { section: "ftp" });

/** The time, read again every minute and on each application-state change while `focused`. */
function useNow(clock: () => number, appState: Pick<AppStatePort, "subscribe">, focused: boolean) {
  const [now, setNow] = useState(clock);
  useEffect(() => {
    if (!focused) return;
    const refresh = () => setNow(clock());
    refresh();
    const timer = setInterval(refresh, HOME_CLOCK_MS);
    const stop = appState.subscribe(refresh);
    return () => {
      clearInterval(timer);
      stop();
    };
  }, [clock, appState, focused]);
  return useMemo(() => new Date(now), [now]);
}

/** The today card's profile: the preview's bars, else the planned profile of the local detail. */
function profileOf(source: CatalogSource, item: LibraryPreview): readonly number[] {
  if ("bars" in item) return item.bars;
  const detail = source.getVersion(item.versionId);
  return detail === null ? [] : plannedProfileBuckets(detail.content, TODAY_PROFILE_BUCKETS);
}

/** "/": the studio hub with the week card beside today's suggestion and the workouts to ride again. */
export function HomeScreen({
  rider,
  catalog,
  ftpWatts,
  listRides,
  clock,
  appState,
  navigation,
  studio,
}: HomeScreenProps) {
  const strings = useStrings();
  const h = strings.home;
  const { width, height, fontScale } = useWindowDimensions();
  const focus = useFocusCount();
  const now = useNow(clock, appState, useScreenFocused());
  const [minutes, setMinutes] = useState<number>(DEFAULT_TODAY_MINUTES);
  const [choice, setChoice] = useState<TodayChoice | null>(null);
  const [sheet, setSheet] = useState(false);

  const partition = rider.kind === "ready" ? rider.partition : null;
  const source = catalog.kind === "ready" ? catalog.source : null;
  const inputs = useMemo<Inputs | null>(
    () => (partition !== null && source !== null ? { partition, source } : null),
    [partition, source],
  );
  const rides = useRef(listRides);
  rides.current = listRides;
  const { state, retry } = useKeyedLoad<Load | null>(
    () =>
      inputs === null || focus === 0
        ? Promise.resolve(null)
        : loadHome({
            listRides: () => rides.current(),
            readGoal: () => inputs.partition.weeklyGoal.read(),
            source: inputs.source,
          }),
    String(focus),
    UNREADABLE,
    inputs,
  );
  // A reload of the same partition keeps the screen (and an open sheet) until it settles.
  const load = useLastSettled(state, inputs?.partition ?? null);

  const toLibrary = () => navigation.replace("/library");
  const retryLoad = () => {
    if (rider.kind === "failed") rider.reopen();
    retry();
  };

  if (catalog.kind === "unavailable")
    return <CenteredMessage message={strings.unavailable} variant="subtitle" />;
  if (rider.kind === "failed" || load?.kind === "unreadable") {
    return (
      <CenteredMessage
        message={h.historyError}
        actions={
          <>
            <ActionButton label={strings.history.retry} onPress={retryLoad} />
            <ActionButton label={strings.tabs.library} tone="secondary" onPress={toLibrary} />
          </>
        }
      />
    );
  }
  if (source === null || partition === null || load === null)
    return <CenteredMessage message={strings.loading} />;

  const hasFtp = ftpWatts !== null;
  const toFtp = () => navigation.push(FTP_SETTINGS);
  const prepare = (versionId: string) => navigation.push(`/preflight/${versionId}`);
  const split = splitPanes(width, height, fontScale) && !sheet;
  return (
    <ScrollView contentContainerStyle={styles.scroll}>
      <View style={split ? styles.split : styles.stacked}>
        <View style={styles.pane}>
          <Studio
            heading={strings.tabs.home}
            partition={partition}
            source={source}
            rides={load.rides}
            options={load.options}
            now={now}
            open={studio.open}
            ports={studio.ports}
            coach={studio.coach}
            workouts={studio.workouts}
            onSheet={setSheet}
          >
            {load.goal === null ? (
              <Card>
                <ThemedText themeColor="danger">{h.goalError}</ThemedText>
                <ActionButton label={strings.history.retry} tone="secondary" onPress={retry} />
              </Card>
            ) : (
              <WeekCard
                key={`${partition.partitionId}#${load.goal}`}
                rides={load.rides}
                initial={load.goal}
                partition={partition}
                strings={h}
                now={now}
              />
            )}
          </Studio>
        </View>
        <View style={sheet ? styles.hidden : styles.pane}>
          <TodayCard
            minutes={minutes}
            onMinutes={setMinutes}
            suggestions={forDuration(load.options, minutes)}
            newestRideId={load.rides[0]?.rideId ?? null}
            choice={choice}
            onChoice={setChoice}
            profileOf={(item) => profileOf(source, item)}
            hasFtp={hasFtp}
            onOpen={(versionId) => navigation.push(`/workout/${versionId}`)}
            onStart={prepare}
            onFtp={toFtp}
            onLibrary={toLibrary}
          >
            <QuickWorkouts
              title={h.repeat}
              items={load.options.recent}
              hasFtp={hasFtp}
              onStart={prepare}
              onFtp={toFtp}
            />
          </TodayCard>
        </View>
      </View>
    </ScrollView>
  );
}

const styles = StyleSheet.create({
  scroll: { padding: 24 },
  split: { flexDirection: "row", alignItems: "flex-start", gap: 24 },
  stacked: { flexDirection: "column", gap: 24 },
  pane: { flex: 1, minWidth: 0, gap: 16 },
  hidden: { display: "none" },
});
