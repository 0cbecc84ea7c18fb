import { useState, type ReactNode } from "react";
import { Pressable, StyleSheet, View } from "react-native-web";
import type { BleCandidate } from "../../ble/types";
import type {
  CheckStatus,
  PreflightRow,
  PreflightSnapshot,
  PreflightViewModel,
  Recovery,
} from "../../preflight/index";
import { fillPlaceholders, useStrings } from "../../strings/index";
import type { PaletteKey } from "../../theme/tokens";
import {
  ActionButton,
  AppIcon,
  Section,
  Surface,
  ThemedText,
  useTheme,
  type IconName,
} from "../../ui/index";
import { candidateLabels } from "./candidates";

const STATUS_LOOK = {
  pending: { icon: "pending", color: "textSecondary" },
  ok: { icon: "check", color: "success" },
  blocked: { icon: "blocked", color: "danger" },
  warning: { icon: "warning", color: "warning" },
  "optional-ok": { icon: "check", color: "success" },
  "optional-skipped": { icon: "info", color: "textSecondary" },
  "optional-lost": { icon: "warning", color: "warning" },
  info: { icon: "info", color: "brand" },
} as const satisfies { [K in CheckStatus]: { icon: IconName; color: PaletteKey } };

export type CheckRowProps = {
  row: PreflightRow;
  onRecover?: (recovery: Recovery, rowId: PreflightRow["id"]) => void;
  showRecovery?: boolean;
  primaryRecovery?: boolean;
  hideOwnAction?: boolean;
  children?: ReactNode;
};

/** One preflight check: title, status, detail, any children and its recovery button. */
export function CheckRow({
  row,
  onRecover,
  showRecovery = true,
  primaryRecovery = false,
  hideOwnAction = false,
  children,
}: CheckRowProps) {
  const palette = useTheme();
  const look = STATUS_LOOK[row.shownStatus];
  const recovery = row.recovery;
  const action =
    showRecovery && !hideOwnAction && recovery !== undefined && row.actionLabel !== null ? (
      <ActionButton
        label={row.actionLabel}
        tone={primaryRecovery && row.shownStatus === "blocked" ? "primary" : "secondary"}
        onPress={() => onRecover?.(recovery, row.id)}
      />
    ) : null;
  return (
    <Surface testID={`check-${row.id}`}>
      <View style={styles.rowHead}>
        <ThemedText variant="smallBold" role="heading" aria-level={3} style={styles.title}>
          {row.title}
        </ThemedText>
        <View style={styles.status} aria-live="polite">
          <AppIcon name={look.icon} size={18} color={palette[look.color]} />
          <ThemedText variant="small" style={{ color: palette[look.color] }}>
            {row.statusLabel}
          </ThemedText>
        </View>
      </View>
      {row.detail !== "" ? (
        <ThemedText variant="small" themeColor="textSecondary">
          {row.detail}
        </ThemedText>
      ) : null}
      {children}
      {action}
    </Surface>
  );
}

/** The line that folds and unfolds the passed checks. */
export function ChecksSummary({
  label,
  expanded,
  onToggle,
}: {
  label: string;
  expanded: boolean;
  onToggle: () => void;
}) {
  const palette = useTheme();
  return (
    <Pressable
      role="button"
      aria-expanded={expanded}
      aria-label={label}
      style={styles.summary}
      onPress={onToggle}
    >
      <AppIcon name={expanded ? "collapse" : "expand"} size={18} color={palette.success} />
      <ThemedText variant="smallBold" style={{ color: palette.success }}>
        {label}
      </ThemedText>
    </Pressable>
  );
}

export type CandidateListProps = {
  candidates: readonly BleCandidate[];
  connectLabel: string;
  disabled: boolean;
  onConnect: (candidate: BleCandidate) => void;
};

/** One button per found device; equal names are told apart by a number. */
export function CandidateList({
  candidates,
  connectLabel,
  disabled,
  onConnect,
}: CandidateListProps) {
  const names = candidateLabels(candidates.map((c) => c.label));
  return (
    <View style={styles.candidates}>
      {candidates.map((candidate, i) => (
        <ActionButton
          key={candidate.id}
          label={names[i]!}
          tone="secondary"
          disabled={disabled}
          accessibilityLabel={fillPlaceholders(connectLabel, { label: names[i]! })}
          onPress={() => onConnect(candidate)}
        />
      ))}
    </View>
  );
}

type CardProps = {
  row: PreflightRow;
  view: PreflightViewModel;
  snapshot: PreflightSnapshot;
  bleDisabled: boolean;
  primary: boolean;
  onRecover: (recovery: Recovery, rowId: PreflightRow["id"]) => void;
  onConnect: (candidate: BleCandidate) => void;
};

/** The trainer check with the remembered trainer, scanning and the found trainers. */
export function TrainerCard({
  row,
  view,
  snapshot,
  bleDisabled,
  primary,
  onRecover,
  onConnect,
}: CardProps) {
  const p = useStrings().preflight;
  const ok = row.shownStatus === "ok";
  const scanning = snapshot.scanning !== null;
  const remembered = snapshot.remembered;
  return (
    <CheckRow
      row={row}
      onRecover={onRecover}
      primaryRecovery={primary}
      hideOwnAction={ok || row.recovery === "scan" || row.recovery === "connect"}
    >
      {ok ? (
        <ActionButton
          label={p.changeTrainer}
          tone="secondary"
          onPress={() => onRecover("choose-another", row.id)}
        />
      ) : (
        <View style={styles.cardBody}>
          {snapshot.trainerLabel !== null ? (
            <ThemedText variant="smallBold">{snapshot.trainerLabel}</ThemedText>
          ) : null}
          {view.powerRange !== null ? (
            <ThemedText variant="small">{view.powerRange}</ThemedText>
          ) : null}
          {view.battery !== null ? <ThemedText variant="small">{view.battery}</ThemedText> : null}
          {remembered !== null ? (
            <ActionButton
              label={remembered.label}
              disabled={bleDisabled || scanning}
              onPress={() => onRecover("connect", row.id)}
            />
          ) : null}
          <ActionButton
            label={p.actions.scan}
            tone={remembered === null ? "primary" : "secondary"}
            disabled={bleDisabled || scanning}
            onPress={() => onRecover("scan", row.id)}
          />
          {snapshot.scanning === "trainer" ? (
            <ThemedText variant="small" aria-live="polite">
              {p.scanning}
            </ThemedText>
          ) : null}
          {snapshot.trainerScanCompleted && snapshot.trainerCandidates.length === 0 ? (
            <ThemedText variant="small">{p.noCandidates}</ThemedText>
          ) : null}
          <CandidateList
            candidates={snapshot.trainerCandidates}
            connectLabel={p.connectLabel}
            disabled={bleDisabled}
            onConnect={onConnect}
          />
          {view.canRideWithoutTrainer ? (
            <ActionButton
              label={p.actions["ride-without-trainer"]}
              tone="secondary"
              onPress={() => onRecover("ride-without-trainer", row.id)}
            />
          ) : null}
        </View>
      )}
    </CheckRow>
  );
}

/** The optional heart-rate monitor: scan, skip and the found monitors. */
export function HeartRateCard({
  row,
  snapshot,
  bleDisabled,
  onRecover,
  onConnect,
}: Omit<CardProps, "view" | "primary">) {
  const p = useStrings().preflight;
  const scanning = snapshot.scanning !== null;
  const skippable =
    row.shownStatus === "optional-ok" ||
    row.shownStatus === "optional-lost" ||
    snapshot.scanning === "heart-rate" ||
    snapshot.heartRateCandidates.length > 0;
  return (
    <Section title={p.checks["heart-rate"]}>
      <ThemedText variant="small" aria-live="polite">
        {row.detail}
      </ThemedText>
      <ActionButton
        label={p.actions["scan-hr"]}
        tone="secondary"
        disabled={bleDisabled || scanning}
        onPress={() => onRecover("scan-hr", row.id)}
      />
      {skippable ? (
        <ActionButton
          label={p.actions["skip-hr"]}
          tone="secondary"
          onPress={() => onRecover("skip-hr", row.id)}
        />
      ) : null}
      {snapshot.scanning === "heart-rate" ? (
        <ThemedText variant="small">{p.scanning}</ThemedText>
      ) : null}
      <CandidateList
        candidates={snapshot.heartRateCandidates}
        connectLabel={p.connectLabel}
        disabled={bleDisabled}
        onConnect={onConnect}
      />
    </Section>
  );
}

/** The pending-recording check; discarding asks first. */
export function RecoveryCard({
  row,
  primary,
  onRecover,
}: {
  row: PreflightRow;
  primary: boolean;
  onRecover: (recovery: Recovery, rowId: PreflightRow["id"]) => void;
}) {
  const p = useStrings().preflight;
  const [asking, setAsking] = useState(false);
  const discarding = row.recovery === "discard-recording";
  const recover = (recovery: Recovery, id: PreflightRow["id"]) =>
    recovery === "discard-recording" ? setAsking(true) : onRecover(recovery, id);
  return (
    <CheckRow row={row} onRecover={recover} primaryRecovery={primary} hideOwnAction={asking}>
      {asking ? (
        <View style={styles.cardBody} role="alertdialog" aria-label={p.discardRecordingConfirm}>
          <ThemedText variant="small">{p.discardRecordingConfirm}</ThemedText>
          <ActionButton
            label={p.discardRecording}
            tone="danger"
            onPress={() => {
              setAsking(false);
              onRecover("discard-recording", row.id);
            }}
          />
          <ActionButton label={p.cancel} tone="secondary" onPress={() => setAsking(false)} />
        </View>
      ) : null}
      {discarding ? (
        <ThemedText variant="small" themeColor="textSecondary">
          {p.recordingEducation}
        </ThemedText>
      ) : null}
    </CheckRow>
  );
}

/** The first target, the surroundings reminder and the confirmation that starts the countdown. */
export function FirstTargetConfirm({
  target,
  disabled,
  onConfirm,
}: {
  target: string;
  disabled: boolean;
  onConfirm: () => void;
}) {
  const palette = useTheme();
  const p = useStrings().preflight;
  return (
    <View
      style={[
        styles.target,
        { borderColor: palette.accent, backgroundColor: palette.backgroundElement },
      ]}
    >
      <ThemedText variant="smallBold" style={styles.targetText}>
        {target}
      </ThemedText>
      <ThemedText variant="small">{p.surroundings}</ThemedText>
      <ActionButton label={p.confirm} stretch disabled={disabled} onPress={onConfirm} />
    </View>
  );
}

/** The full-window 3-2-1 over the ride surface; cancelling stops the countdown. */
export function CountdownOverlay({
  step,
  onCancel,
}: {
  step: number | null;
  onCancel: () => void;
}) {
  const p = useStrings().preflight;
  const palette = useTheme();
  if (step === null) return null;
  return (
    <View
      role="dialog"
      aria-modal
      aria-label={p.title}
      style={[styles.overlay, { backgroundColor: palette.scrim }]}
    >
      <ThemedText aria-live="assertive" style={[styles.step, { color: palette.onBrand }]}>
        {String(step)}
      </ThemedText>
      <ActionButton label={p.cancel} tone="secondary" onPress={onCancel} />
    </View>
  );
}

const styles = StyleSheet.create({
  rowHead: { flexDirection: "row", alignItems: "center", gap: 8 },
  title: { flex: 1, fontSize: 17, lineHeight: 22 },
  status: { flexDirection: "row", alignItems: "center", gap: 4 },
  summary: { flexDirection: "row", alignItems: "center", gap: 6, paddingVertical: 8 },
  candidates: { gap: 8 },
  cardBody: { gap: 8, marginTop: 8 },
  target: { borderWidth: 2, borderRadius: 18, padding: 16, gap: 10 },
  targetText: { fontSize: 18, lineHeight: 24 },
  overlay: {
    position: "fixed",
    top: 0,
    left: 0,
    right: 0,
    bottom: 0,
    alignItems: "center",
    justifyContent: "center",
    gap: 24,
    zIndex: 10,
  },
  step: { fontSize: 132, lineHeight: 150, fontWeight: "800" },
});
