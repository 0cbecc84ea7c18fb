import { useEffect, useMemo, useState, type ReactNode } from "react";
import { ScrollView, StyleSheet, View, useWindowDimensions } from "react-native-web";
import type { CatalogSource, WorkoutDetail } from "../../catalog/index";
import { useStrings } from "../../strings/index";
import { formatDuration, splitPanes, ZONE_PALETTE, zoneColor, zoneLabel } from "../../theme/index";
import {
  ActionButton,
  CenteredMessage,
  ContentColumn,
  PinnedActions,
  PinnedAction,
  ProfileBars,
  Section,
  StatGrid,
  Surface,
  ThemedText,
  useDeleteRunner,
  useTheme,
  ZoneDot,
  type DeleteState,
  type Stat,
} from "../../ui/index";
import { detailFigures } from "./detailFigures";

/** A detail load: one per source, id and attempt. */
export interface WorkoutDetailLoad {
  readonly detail: WorkoutDetail | null;
  readonly loading: boolean;
  readonly failed: boolean;
  retry(): void;
}

/** The version's detail from the source's memory, else loaded (downloaded when needed); late answers dropped. */
export function useWorkoutDetail(
  source: CatalogSource | null,
  versionId: string | null,
): WorkoutDetailLoad {
  const [attempt, setAttempt] = useState(0);
  const key = `${versionId}#${attempt}`;
  const [settled, setSettled] = useState<{
    key: string;
    source: CatalogSource;
    detail: WorkoutDetail | null;
    failed: boolean;
  } | null>(null);
  const cached = source !== null && versionId !== null ? source.getVersion(versionId) : null;
  useEffect(() => {
    if (source === null || versionId === null || cached !== null) return;
    let live = true;
    source.loadVersion(versionId).then(
      (detail) => live && setSettled({ key, source, detail, failed: false }),
      () => live && setSettled({ key, source, detail: null, failed: true }),
    );
    return () => {
      live = false;
    };
  }, [source, versionId, key, cached]);
  const current =
    settled !== null && settled.key === key && settled.source === source ? settled : null;
  return {
    detail: cached ?? current?.detail ?? null,
    loading: cached === null && current === null && source !== null && versionId !== null,
    failed: current?.failed ?? false,
    retry: () => setAttempt((n) => n + 1),
  };
}

export type WorkoutDetailBodyProps = {
  detail: WorkoutDetail;
  ftpWatts: number | null;
  favorite?: ReactNode;
  footer?: ReactNode;
  contentInset?: number;
  onFtp?: () => void;
};

/** The workout's title, hero profile, planned figures, time in zone, description and cues. */
export function WorkoutDetailBody({
  detail,
  ftpWatts,
  favorite,
  footer,
  contentInset = 0,
  onFtp,
}: WorkoutDetailBodyProps) {
  const strings = useStrings();
  const palette = useTheme();
  const { width, height, fontScale } = useWindowDimensions();
  const split = splitPanes(width, height, fontScale);
  const f = useMemo(() => detailFigures(detail.content, ftpWatts), [detail.content, ftpWatts]);
  const offline = detail.intervals !== undefined;
  const duration = strings.units.minutes(Math.round(f.totalSeconds / 60));
  const ifText = f.intensityFactor === null ? "—" : f.intensityFactor.toFixed(2);
  const tssText = f.tss === null ? "—" : String(Math.round(f.tss));
  const percent = (p: number) =>
    ftpWatts === null
      ? strings.units.percentFtp(p.toFixed(1))
      : strings.units.percentWithWatts(p.toFixed(1), Math.round((p * ftpWatts) / 100));
  const stats: Stat[] = [
    { label: strings.labels.tss, value: tssText },
    { label: strings.labels.intensityFactor, value: ifText },
    { label: strings.labels.average, value: percent(f.averagePercent) },
    { label: strings.labels.peak, value: percent(f.peakPercent) },
    ...(ftpWatts !== null
      ? [
          { label: strings.labels.kilojoules, value: f.kilojoules.toFixed(1) },
          { label: strings.labels.ftpUsed, value: strings.units.watts(ftpWatts) },
        ]
      : []),
  ];
  const zones = f.zoneSeconds
    .map((seconds, i) => ({ zone: i + 1, seconds }))
    .filter((z) => z.seconds > 0);
  const paragraphs = detail.preview.description.split(/\n\s*\n/).filter((p) => p.trim() !== "");
  const cues = detail.content.timedInstructions ?? [];
  const cueWidth = Math.ceil(50 * fontScale);
  const ready = offline ? (
    <ThemedText variant="small">{strings.sessionOfflineReady}</ThemedText>
  ) : null;
  return (
    <ScrollView contentContainerStyle={{ paddingBottom: contentInset }}>
      <ContentColumn style={styles.column}>
        <View style={styles.titleRow}>
          <ThemedText
            variant={split ? "subtitle" : "title"}
            role="heading"
            aria-level={1}
            style={styles.grow}
          >
            {detail.preview.name}
          </ThemedText>
          <View style={[styles.pill, { backgroundColor: palette.brand }]}>
            <ThemedText variant="smallBold" style={{ color: palette.onBrand }}>
              {duration}
            </ThemedText>
          </View>
          {split ? favorite : null}
        </View>
        {!split ? (
          <View style={styles.titleRow}>
            {ready}
            {favorite}
          </View>
        ) : null}
        <View style={split ? styles.sideBySide : styles.stack}>
          <View style={split ? styles.half : undefined}>
            <Surface radius="hero" style={styles.hero}>
              <View style={styles.zone}>
                <ZoneDot zone={detail.zoneFocus} />
                <ThemedText variant="smallBold" style={{ color: palette.brand }}>
                  {zoneLabel(strings, detail.zoneFocus)}
                </ThemedText>
              </View>
              {split ? ready : null}
              <ProfileBars
                percents={f.profile}
                height={split ? 96 : 160}
                ftpLine={
                  ftpWatts === null
                    ? strings.units.percentFtp("100")
                    : strings.library.ftpChip(ftpWatts)
                }
                label={`${strings.labels.duration} ${duration}, IF ${ifText}, TSS ${tssText}`}
              />
            </Surface>
          </View>
          <View style={split ? styles.half : undefined}>
            <StatGrid stats={stats} />
            {ftpWatts === null ? (
              <View style={styles.stack}>
                <ThemedText variant="small">{strings.ftpHint}</ThemedText>
                <ActionButton
                  label={strings.preflight.configureFtp}
                  tone="secondary"
                  density="compact"
                  onPress={onFtp}
                />
              </View>
            ) : null}
          </View>
        </View>
        <Section title={strings.labels.timeInZone}>
          <View style={styles.zoneBar}>
            {zones.map((z) => (
              <View
                key={z.zone}
                style={{ flexGrow: z.seconds, backgroundColor: zoneColor(z.zone, ZONE_PALETTE) }}
              />
            ))}
          </View>
          {zones.map((z) => (
            <View key={z.zone} style={styles.zone}>
              <ZoneDot zone={z.zone} />
              <ThemedText variant="small">{`${zoneLabel(strings, z.zone)} · ${formatDuration(z.seconds)}`}</ThemedText>
            </View>
          ))}
        </Section>
        {paragraphs.map((text, i) => (
          <ThemedText key={i} themeColor="textSecondary">
            {text}
          </ThemedText>
        ))}
        {cues.length > 0 ? (
          <Section title={strings.generated.cues}>
            {cues.map((cue, i) => (
              <View key={i} style={styles.cue}>
                <ThemedText variant="small" style={{ minWidth: cueWidth, textAlign: "right" }}>
                  {formatDuration(cue.tickSeconds)}
                </ThemedText>
                <ThemedText variant="small" style={styles.grow}>
                  {cue.text}
                </ThemedText>
              </View>
            ))}
          </Section>
        ) : null}
        {footer}
      </ContentColumn>
    </ScrollView>
  );
}

/** The removal button of a generated workout, shown while idle. */
export function WorkoutRemoval({
  detail,
  state,
  onRequest,
}: {
  detail: WorkoutDetail;
  state: DeleteState;
  onRequest: () => void;
}) {
  const g = useStrings().generated;
  if (detail.isGenerated !== true || state.phase !== "idle") return null;
  return <ActionButton label={g.delete} tone="danger" onPress={onRequest} />;
}

export type WorkoutDetailActionsProps = {
  state: DeleteState;
  saved: boolean;
  onStart: () => void;
  onCancel: () => void;
  onConfirm: () => void;
};

/** The pinned start, or the removal's confirmation, with its notice. */
export function WorkoutDetailActions({
  state,
  saved,
  onStart,
  onCancel,
  onConfirm,
}: WorkoutDetailActionsProps) {
  const strings = useStrings();
  const g = strings.generated;
  const confirming = state.phase !== "idle";
  const notice = state.failed
    ? g.deleteFailed
    : confirming
      ? g.deleteQuestion
      : saved
        ? g.saved
        : null;
  return (
    <PinnedActions
      notice={
        notice === null ? null : (
          <ThemedText variant="small" role={state.failed ? "alert" : undefined}>
            {notice}
          </ThemedText>
        )
      }
    >
      {confirming ? (
        <>
          <PinnedAction>
            <ActionButton
              label={g.deleteCancel}
              tone="secondary"
              stretch
              disabled={state.phase === "deleting"}
              onPress={onCancel}
            />
          </PinnedAction>
          <PinnedAction>
            <ActionButton
              label={state.phase === "deleting" ? g.deleting : g.deleteConfirm}
              tone="danger"
              stretch
              disabled={state.phase === "deleting"}
              onPress={onConfirm}
            />
          </PinnedAction>
        </>
      ) : (
        <PinnedAction>
          <ActionButton label={strings.start} stretch onPress={onStart} />
        </PinnedAction>
      )}
    </PinnedActions>
  );
}

export type WorkoutDetailScreenProps = {
  source: CatalogSource | null;
  catalogLoading: boolean;
  versionId: string | null;
  saved: boolean;
  ftpWatts: number | null;
  favorite?: (detail: WorkoutDetail) => ReactNode;
  /** Removes a generated workout; false or a rejection counts as failed. */
  remove?: (versionId: string) => Promise<boolean>;
  onStart: (versionId: string) => void;
  onFtp: () => void;
  onRemoved: () => void;
};

/** "/workout/[versionId]": the detail with its pinned actions; a confirmed removal keeps the detail until it leaves. */
export function WorkoutDetailScreen({
  source,
  catalogLoading,
  versionId,
  saved,
  ftpWatts,
  favorite,
  remove,
  onStart,
  onFtp,
  onRemoved,
}: WorkoutDetailScreenProps) {
  const strings = useStrings();
  const { detail, loading, failed, retry } = useWorkoutDetail(source, versionId);
  const [deletion, runner] = useDeleteRunner();
  const [kept, setKept] = useState<WorkoutDetail | null>(null);
  const shown = deletion.phase !== "idle" ? (kept ?? detail) : detail;
  if (shown === null) {
    if (catalogLoading || loading)
      return <CenteredMessage message={loading ? strings.loadingSession : strings.loading} />;
    if (failed) {
      return (
        <CenteredMessage
          message={strings.downloadSessionFailed}
          variant="subtitle"
          actions={<ActionButton label={strings.settings.retry} onPress={retry} />}
        />
      );
    }
    return <CenteredMessage message={strings.workoutUnavailable} variant="subtitle" />;
  }
  const request = () => {
    setKept(shown);
    runner.request();
  };
  const confirm = () =>
    void runner.confirm(
      async () =>
        (await (remove?.(shown.version.id) ?? Promise.resolve(false))) ? "removed" : "failed",
      () => onRemoved(),
    );
  return (
    <View style={styles.screen}>
      <WorkoutDetailBody
        detail={shown}
        ftpWatts={ftpWatts}
        favorite={favorite?.(shown)}
        contentInset={160}
        onFtp={onFtp}
        footer={
          remove !== undefined ? (
            <WorkoutRemoval detail={shown} state={deletion} onRequest={request} />
          ) : null
        }
      />
      <WorkoutDetailActions
        state={deletion}
        saved={saved}
        onStart={() => onStart(shown.version.id)}
        onCancel={() => runner.cancel()}
        onConfirm={confirm}
      />
    </View>
  );
}

const styles = StyleSheet.create({
  screen: { flex: 1 },
  column: { gap: 16, padding: 24 },
  titleRow: { flexDirection: "row", alignItems: "center", gap: 12 },
  grow: { flex: 1 },
  pill: { borderRadius: 999, paddingHorizontal: 12, paddingVertical: 4 },
  sideBySide: { flexDirection: "row", gap: 16 },
  stack: { gap: 12 },
  half: { flex: 1, minWidth: 0 },
  hero: { padding: 16, gap: 12 },
  zone: { flexDirection: "row", alignItems: "center", gap: 6 },
  zoneBar: { flexDirection: "row", height: 12, borderRadius: 999, overflow: "hidden" },
  cue: { flexDirection: "row", gap: 12 },
});
