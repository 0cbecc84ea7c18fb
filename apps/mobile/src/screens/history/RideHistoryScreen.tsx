import { Fragment, useMemo, type ReactNode } from "react";
import { Pressable, ScrollView, StyleSheet, View } from "react-native-web";
import type { LocalRide } from "../../rider/schemas";
import { useInterfaceLocale, useStrings } from "../../strings/index";
import { cloudLabel, cloudNotice, offersCloudRetry } from "../../sync/labels";
import type { LocalOnlyContext } from "../../sync/plan";
import type { RideSyncSnapshot } from "../../sync/types";
import { ActionButton, CenteredMessage, ContentColumn, ThemedText, useTheme } from "../../ui/index";
import { RideOutcome } from "../results/RideResults";
import {
  historyCalendar,
  historyRowView,
  monthHeader,
  type HistoryRowView,
  type RideHistoryLoad,
} from "./view";

export type HistoryRowProps = {
  row: HistoryRowView;
  /** The ride's cloud state; null shows none. */
  cloudLabel: string | null;
  first: boolean;
  last: boolean;
  onPress: () => void;
};

/** One finished ride: day, weekday, title, time, active time, outcome and cloud state. */
export function HistoryRow({ row, cloudLabel, first, last, onPress }: HistoryRowProps) {
  const palette = useTheme();
  return (
    <Pressable
      role="button"
      aria-label={
        cloudLabel === null ? row.accessibilityLabel : `${row.accessibilityLabel}, ${cloudLabel}`
      }
      onPress={onPress}
      style={[
        styles.row,
        { backgroundColor: palette.backgroundElement, borderColor: palette.border },
        first && styles.first,
        last && styles.last,
      ]}
    >
      <View style={styles.day}>
        <ThemedText variant="subtitle">{row.date.day}</ThemedText>
        <ThemedText variant="small" themeColor="textSecondary">
          {row.date.weekday}
        </ThemedText>
      </View>
      <View style={styles.body}>
        <ThemedText variant="smallBold">{row.title}</ThemedText>
        <ThemedText variant="small" themeColor="textSecondary">
          {`${row.date.time} · ${row.activeTime}`}
        </ThemedText>
      </View>
      <View style={styles.badges}>
        <RideOutcome completed={row.completed} label={row.outcome} />
        {cloudLabel !== null ? (
          <ThemedText variant="small" themeColor="textSecondary">
            {cloudLabel}
          </ThemedText>
        ) : null}
      </View>
    </Pressable>
  );
}

export type RideHistoryScreenProps = {
  /** null while loading. */
  load: RideHistoryLoad | null;
  /** The workout's name: undefined while the catalog loads, null when unknown. */
  workoutName: (versionId: string) => string | null | undefined;
  /** The ride sync's snapshot; null without a queue. */
  sync: RideSyncSnapshot | null;
  /** What tells the rides that stay on the device. */
  cloudContext: LocalOnlyContext;
  /** Asks the ride sync to try the uploads again. */
  onCloudRetry: () => void;
  /** The backups button beside the title. */
  backups?: ReactNode;
  timeZone?: string;
  onRetry: () => void;
  onLibrary: () => void;
  onOpen: (rideId: string) => void;
};

/** The rider's finished rides by month, newest first. */
export function RideHistoryScreen({
  load,
  workoutName,
  sync,
  cloudContext,
  onCloudRetry,
  backups,
  timeZone,
  onRetry,
  onLibrary,
  onOpen,
}: RideHistoryScreenProps) {
  const strings = useStrings();
  const locale = useInterfaceLocale();
  const h = strings.history;
  const calendar = useMemo(() => historyCalendar(locale, timeZone), [locale, timeZone]);
  if (load === null) return <CenteredMessage message={h.loading} />;
  if (load.kind === "unreadable") {
    return (
      <CenteredMessage
        message={h.unreadable}
        actions={<ActionButton label={h.retry} onPress={onRetry} />}
      />
    );
  }
  const cleanup = load.cleanupPending ? (
    <ThemedText variant="small" themeColor="textSecondary">
      {h.cleanupPending}
    </ThemedText>
  ) : null;
  const title = (count: string | null) => (
    <View style={styles.header}>
      <ThemedText variant="title" role="heading" aria-level={1} style={styles.title}>
        {h.title}
      </ThemedText>
      {count !== null ? <ThemedText variant="small">{count}</ThemedText> : null}
      {backups}
    </View>
  );
  if (load.rides.length === 0) {
    return (
      <ContentColumn style={styles.column}>
        {title(null)}
        <ThemedText>{h.empty}</ThemedText>
        {cleanup}
        <ActionButton label={strings.tabs.library} onPress={onLibrary} />
      </ContentColumn>
    );
  }
  const names = load.rides.map((ride) => workoutName(ride.workoutVersionId));
  if (names.some((name) => name === undefined)) return <CenteredMessage message={h.loading} />;
  const rows = load.rides.map((ride, i) =>
    historyRowView(ride, strings, names[i] ?? null, calendar),
  );
  return (
    <ScrollView contentContainerStyle={styles.scroll}>
      <ContentColumn style={styles.column}>
        {title(strings.home.rides(load.rides.length))}
        {cleanup}
        <CloudHeader rides={load.rides} sync={sync} context={cloudContext} onRetry={onCloudRetry} />
        <View role="list">
          {rows.map((row, i) => {
            const ride = load.rides[i]!;
            const newMonth = i === 0 || rows[i - 1]!.date.month !== row.date.month;
            const endsMonth = i === rows.length - 1 || rows[i + 1]!.date.month !== row.date.month;
            return (
              <Fragment key={ride.rideId}>
                {newMonth ? (
                  <ThemedText
                    variant="smallBold"
                    role="heading"
                    aria-level={2}
                    style={styles.month}
                  >
                    {monthHeader(row.date.month)}
                  </ThemedText>
                ) : null}
                <HistoryRow
                  row={row}
                  cloudLabel={cloudLabel(ride, sync, cloudContext, strings.cloud)}
                  first={newMonth}
                  last={endsMonth}
                  onPress={() => onOpen(ride.rideId)}
                />
              </Fragment>
            );
          })}
        </View>
      </ContentColumn>
    </ScrollView>
  );
}

/** The cloud notice above the list and, while uploads failed for now, the retry. */
function CloudHeader({
  rides,
  sync,
  context,
  onRetry,
}: {
  rides: readonly LocalRide[];
  sync: RideSyncSnapshot | null;
  context: LocalOnlyContext;
  onRetry: () => void;
}) {
  const c = useStrings().cloud;
  const notice = cloudNotice(sync, c);
  const retry = offersCloudRetry(rides, sync, context);
  if (notice === null && !retry) return null;
  const running = sync?.running === true;
  return (
    <View style={styles.cloud}>
      {notice !== null ? (
        <ThemedText variant="small" aria-live="polite">
          {notice}
        </ThemedText>
      ) : null}
      {retry ? (
        <View style={styles.retry}>
          <ThemedText variant="small" style={styles.title}>
            {c.retryHint}
          </ThemedText>
          <ActionButton
            label={running ? c.uploading : c.retry}
            accessibilityLabel={running ? undefined : c.retryLabel}
            tone="secondary"
            density="compact"
            disabled={running}
            onPress={onRetry}
          />
        </View>
      ) : null}
    </View>
  );
}

const styles = StyleSheet.create({
  cloud: { gap: 8 },
  retry: { flexDirection: "row", alignItems: "center", gap: 12 },
  scroll: { paddingBottom: 48 },
  column: { gap: 12, padding: 24 },
  header: { flexDirection: "row", alignItems: "center", gap: 12 },
  title: { flex: 1 },
  month: { marginTop: 16, marginBottom: 8 },
  row: { flexDirection: "row", alignItems: "center", gap: 12, padding: 12, borderBottomWidth: 1 },
  first: { borderTopLeftRadius: 18, borderTopRightRadius: 18 },
  last: { borderBottomLeftRadius: 18, borderBottomRightRadius: 18, borderBottomWidth: 0 },
  day: { width: 48, alignItems: "center" },
  body: { flex: 1, gap: 2 },
  badges: { alignItems: "flex-end", gap: 4 },
});
