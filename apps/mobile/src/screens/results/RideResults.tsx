import { useMemo } from "react";
import { ScrollView, StyleSheet, View } from "react-native-web";
import type { LocalRide } from "../../rider/schemas";
import { useInterfaceLocale, useStrings } from "../../strings/index";
import {
  ActionButton,
  AppIcon,
  CenteredMessage,
  ContentColumn,
  Meter,
  PinnedAction,
  PinnedActions,
  StatGrid,
  Surface,
  ThemedText,
  useTheme,
  type DeleteState,
  type ShareState,
} from "../../ui/index";
import { resultFigures, resultsView, type RideResultsLoad } from "./view";

/** The completed / ended-early badge. */
export function RideOutcome({ completed, label }: { completed: boolean; label: string }) {
  const palette = useTheme();
  const color = completed ? palette.success : palette.warning;
  return (
    <View style={styles.outcome}>
      <AppIcon name={completed ? "check" : "plan"} size={18} color={color} />
      <ThemedText variant="smallBold" style={{ color }}>
        {label}
      </ThemedText>
    </View>
  );
}

export type RideResultsProps = {
  ride: LocalRide;
  name: string | null;
  canDelete: boolean;
  canShare: boolean;
  deletion: DeleteState;
  sharing: ShareState;
  fitUnavailable: boolean;
  analysis?: React.ReactNode;
  timeZone?: string;
  onDone: () => void;
  onShare: () => void;
  onOpenProfile: () => void;
  onDeleteRequest: () => void;
  onDeleteCancel: () => void;
  onDeleteConfirm: () => void;
};

/** A ride's results: title, hero, FTP suggestion, figures, analysis and the pinned done, share and delete. */
export function RideResults({
  ride,
  name,
  canDelete,
  canShare,
  deletion,
  sharing,
  fitUnavailable,
  analysis,
  timeZone,
  onDone,
  onShare,
  onOpenProfile,
  onDeleteRequest,
  onDeleteCancel,
  onDeleteConfirm,
}: RideResultsProps) {
  const strings = useStrings();
  const locale = useInterfaceLocale();
  const r = strings.results;
  const view = useMemo(
    () => resultsView(ride, strings, name, locale, timeZone),
    [ride, strings, name, locale, timeZone],
  );
  const { noPower, figures } = resultFigures(view.tiles);
  const confirming = deletion.phase !== "idle";
  const notice = confirming
    ? r.deleteConfirm
    : deletion.failed
      ? r.deleteFailed
      : sharing.failed
        ? r.shareFailed
        : fitUnavailable
          ? r.fitUnavailable
          : null;
  return (
    <View style={styles.screen}>
      <ScrollView contentContainerStyle={styles.scroll}>
        <ContentColumn style={styles.column}>
          <ThemedText variant="title" role="heading" aria-level={1}>
            {view.title}
          </ThemedText>
          <ThemedText variant="small" themeColor="textSecondary">
            {view.startedAt}
          </ThemedText>
          <RideOutcome completed={view.completed} label={view.outcome} />
          <Surface radius="hero">
            <ThemedText variant="small">{r.activeTime}</ThemedText>
            <ThemedText variant="title">{view.activeTime}</ThemedText>
            <Meter value={view.completionPercent} total={100} label={view.completion} />
            <ThemedText variant="small">{view.completion}</ThemedText>
            <ThemedText variant="small" themeColor="textSecondary">
              {view.ftpUsed}
            </ThemedText>
          </Surface>
          {view.ftpSuggestion !== null ? (
            <Surface>
              <ThemedText variant="small">{view.ftpSuggestion}</ThemedText>
              <ActionButton
                label={r.openProfile}
                tone="secondary"
                density="compact"
                onPress={onOpenProfile}
              />
            </Surface>
          ) : null}
          {noPower ? <ThemedText variant="small">{r.noPower}</ThemedText> : null}
          <StatGrid
            stats={figures.map((t) => ({
              label: t.label,
              value: t.value,
              spokenValue: t.spokenValue,
            }))}
          />
          {analysis}
          {canDelete ? (
            <ActionButton
              label={r.delete}
              tone="danger"
              disabled={sharing.sharing || confirming}
              onPress={onDeleteRequest}
            />
          ) : null}
        </ContentColumn>
      </ScrollView>
      <PinnedActions
        notice={
          notice !== null ? (
            <ThemedText variant="small" role={confirming ? undefined : "alert"}>
              {notice}
            </ThemedText>
          ) : null
        }
      >
        {confirming ? (
          <>
            <PinnedAction>
              <ActionButton
                label={r.cancel}
                tone="secondary"
                stretch
                disabled={deletion.phase === "deleting"}
                onPress={onDeleteCancel}
              />
            </PinnedAction>
            <PinnedAction>
              <ActionButton
                label={deletion.phase === "deleting" ? r.deleting : r.deleteAction}
                tone="danger"
                stretch
                disabled={deletion.phase === "deleting"}
                onPress={onDeleteConfirm}
              />
            </PinnedAction>
          </>
        ) : (
          <>
            <PinnedAction>
              <ActionButton label={r.done} stretch onPress={onDone} />
            </PinnedAction>
            {canShare ? (
              <PinnedAction>
                <ActionButton
                  label={r.share}
                  tone="secondary"
                  stretch
                  disabled={sharing.sharing}
                  onPress={onShare}
                />
              </PinnedAction>
            ) : null}
          </>
        )}
      </PinnedActions>
    </View>
  );
}

export type RideResultsScreenProps = {
  /** null while loading. */
  load: RideResultsLoad | null;
  /** The workout's name: undefined while the catalog loads, null when unknown. */
  name: string | null | undefined;
  onRetry: () => void;
  onLibrary: () => void;
  children: (ride: LocalRide, fitUri: string | null, name: string | null) => React.ReactNode;
};

/** Loading, unreadable, missing, or the ready results drawn by `children`. */
export function RideResultsScreen({
  load,
  name,
  onRetry,
  onLibrary,
  children,
}: RideResultsScreenProps) {
  const r = useStrings().results;
  if (load === null || (load.kind === "ready" && name === undefined)) {
    return <CenteredMessage message={r.loading} />;
  }
  if (load.kind === "unreadable") {
    return (
      <CenteredMessage
        message={r.unreadable}
        actions={
          <>
            <ActionButton label={r.retry} onPress={onRetry} />
            <ActionButton label={r.library} tone="secondary" onPress={onLibrary} />
          </>
        }
      />
    );
  }
  if (load.kind === "missing") {
    return (
      <CenteredMessage
        message={r.notFound}
        actions={<ActionButton label={r.library} onPress={onLibrary} />}
      />
    );
  }
  return <>{children(load.ride, load.fitUri, name ?? null)}</>;
}

const styles = StyleSheet.create({
  screen: { flex: 1 },
  scroll: { paddingBottom: 200 },
  column: { gap: 16, padding: 24 },
  outcome: { flexDirection: "row", alignItems: "center", gap: 6 },
});
