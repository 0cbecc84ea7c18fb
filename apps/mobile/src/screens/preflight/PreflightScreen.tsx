import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { ScrollView, StyleSheet, View } from "react-native-web";
import type { BleCandidate } from "../../ble/types";
import {
  arrangeChecks,
  preflightViewModel,
  type PreflightController,
  type PreflightRow,
  type Recovery,
} from "../../preflight/index";
import { fillPlaceholders, useStrings } from "../../strings/index";
import {
  ActionButton,
  ContentColumn,
  PinnedActions,
  ThemedText,
  useScreenFocused,
} from "../../ui/index";
import { areBleActionsDisabled } from "./candidates";
import {
  CheckRow,
  ChecksSummary,
  CountdownOverlay,
  FirstTargetConfirm,
  HeartRateCard,
  RecoveryCard,
  TrainerCard,
} from "./parts";

/** Milliseconds between the controller's ticks while the screen has focus. */
export const PREFLIGHT_TICK_MS = 100;

export type PreflightScreenProps = {
  controller: PreflightController;
  /** Identity of the rider's current FTP; a change asks the controller to refresh. */
  ftpKey?: string | null;
};

/** The checks, device cards, first-target confirmation and countdown of one preflight controller. */
export function PreflightScreen({ controller, ftpKey = null }: PreflightScreenProps) {
  const strings = useStrings();
  const p = strings.preflight;
  const focused = useScreenFocused();
  const snapshot = useSyncExternalStore(controller.store.subscribe, controller.store.getSnapshot);
  const view = useMemo(() => preflightViewModel(snapshot, strings), [snapshot, strings]);
  const arranged = useMemo(() => arrangeChecks(view.rows), [view.rows]);
  const [unfolded, setUnfolded] = useState(false);

  const seenFtp = useRef(ftpKey);
  useEffect(() => {
    if (seenFtp.current === ftpKey) return;
    seenFtp.current = ftpKey;
    void controller.refresh();
  }, [controller, ftpKey]);

  useEffect(() => {
    if (!focused) return;
    void controller.foreground();
    const ticks = setInterval(() => controller.tick(), PREFLIGHT_TICK_MS);
    return () => {
      clearInterval(ticks);
      controller.blur();
    };
  }, [controller, focused]);

  const bleDisabled = areBleActionsDisabled(snapshot.checks);
  const primaryId = arranged.attention.find(
    (row) => row.shownStatus === "blocked" && row.recovery !== undefined,
  )?.id;
  const recover = (recovery: Recovery, rowId: PreflightRow["id"]) =>
    void controller.recover(recovery, rowId);
  const connectTrainer = (candidate: BleCandidate) => void controller.connect(candidate, "trainer");
  const connectHeartRate = (candidate: BleCandidate) =>
    void controller.connect(candidate, "heart-rate");
  const pinned = view.showRideAction || (view.showTarget && view.firstTarget !== null);

  const rowOf = (row: PreflightRow) => {
    const primary = row.id === primaryId;
    switch (row.id) {
      case "trainer":
        return (
          <TrainerCard
            key={row.id}
            row={row}
            view={view}
            snapshot={snapshot}
            bleDisabled={bleDisabled}
            primary={primary}
            onRecover={recover}
            onConnect={connectTrainer}
          />
        );
      case "heart-rate":
        return (
          <HeartRateCard
            key={row.id}
            row={row}
            snapshot={snapshot}
            bleDisabled={bleDisabled}
            onRecover={recover}
            onConnect={connectHeartRate}
          />
        );
      case "recording":
        return <RecoveryCard key={row.id} row={row} primary={primary} onRecover={recover} />;
      default:
        return <CheckRow key={row.id} row={row} onRecover={recover} primaryRecovery={primary} />;
    }
  };

  const permission = snapshot.checks["ble-permission"];
  const lead =
    permission.status !== "ok"
      ? view.canRideWithoutTrainer
        ? p.permissionWithoutTrainer
        : p.permissionEducation
      : p.notReady;
  const foldedLabel =
    arranged.folded.length === 1
      ? p.checksReadyOne
      : fillPlaceholders(p.checksReady, { count: arranged.folded.length });

  return (
    <View style={styles.screen}>
      <ScrollView contentContainerStyle={styles.scroll}>
        <ContentColumn style={styles.column}>
          <ThemedText variant="title" role="heading" aria-level={1}>
            {view.title ?? p.title}
          </ThemedText>
          {!pinned && view.countdownSeconds === null ? (
            <ThemedText variant="small" aria-live="polite">
              {lead}
            </ThemedText>
          ) : null}
          {snapshot.handedOver ? (
            <View style={styles.stack}>
              {view.rows.map((row) => (
                <CheckRow key={row.id} row={row} showRecovery={false} />
              ))}
            </View>
          ) : (
            <View style={styles.columns}>
              <View style={styles.half}>
                {arranged.attention.map(rowOf)}
                {arranged.waiting.map(rowOf)}
                {arranged.folded.length > 0 ? (
                  <ChecksSummary
                    label={foldedLabel}
                    expanded={unfolded}
                    onToggle={() => setUnfolded((u) => !u)}
                  />
                ) : null}
                {unfolded ? arranged.folded.map(rowOf) : null}
              </View>
              <View style={styles.half}>{arranged.devices.map(rowOf)}</View>
            </View>
          )}
        </ContentColumn>
      </ScrollView>
      {pinned ? (
        <PinnedActions>
          {view.showRideAction ? (
            <ActionButton label={p.goToRide} stretch onPress={() => controller.goToRide()} />
          ) : (
            <FirstTargetConfirm
              target={view.firstTarget!}
              disabled={!view.evaluation.canConfirmTarget}
              onConfirm={() => void controller.confirmTarget()}
            />
          )}
        </PinnedActions>
      ) : null}
      <CountdownOverlay step={view.countdownSeconds} onCancel={() => controller.cancel()} />
    </View>
  );
}

const styles = StyleSheet.create({
  screen: { flex: 1 },
  scroll: { paddingBottom: 180 },
  column: { gap: 16, padding: 24 },
  stack: { gap: 12 },
  columns: { flexDirection: "row", gap: 24, alignItems: "flex-start" },
  half: { flex: 1, gap: 12, minWidth: 0 },
});
