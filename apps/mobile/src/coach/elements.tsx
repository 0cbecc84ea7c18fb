import { Pressable, StyleSheet, View } from "react-native-web";
import { limitHours } from "../generated/calls";
import { useInterfaceLocale, useStrings, type StringTable } from "../strings";
import { ActionButton, AppIcon, ThemedText, useTheme } from "../ui";
import { VOICE_COACH_V1 } from "./notices";
import type { CoachError, CoachPhase, CoachState } from "./types";

/** The cockpit text of a coach error. */
export function coachErrorText(error: CoachError, strings: StringTable): string {
  const e = strings.coach.errors;
  switch (error.kind) {
    case "scope":
      return e.scope;
    case "budget":
      return e.budget;
    case "limit":
      return e.limit(limitHours(error.retryAfterSeconds));
    case "session":
      return e.session;
    case "not_enabled":
      return e.notEnabled;
    case "no_answer":
      return e.noAnswer;
    case "unavailable":
      return e.unavailable;
    case "connection_lost":
      return e.connectionLost;
    case "mic_denied":
      return e.micDenied;
    case "mic_blocked":
      return e.micBlocked;
  }
}

/** The cockpit text of a conversation phase; null while idle. */
export function coachPhaseText(phase: CoachPhase, strings: StringTable): string | null {
  return phase === "idle" ? null : strings.coach[phase];
}

const talking = (phase: CoachPhase) => phase === "listening" || phase === "speaking";
const waiting = (phase: CoachPhase) => phase === "connecting" || phase === "closing";

export type CoachButtonProps = {
  state: CoachState;
  onPress: () => void;
  /** False where the web view has no WebRTC: the button stays hidden. */
  conversationSupported?: boolean;
};

/** The coach pill; shown only where a conversation can run and while the account has access. */
export function CoachButton({ state, onPress, conversationSupported = true }: CoachButtonProps) {
  const strings = useStrings();
  const palette = useTheme();
  if (!conversationSupported || state.access !== "enabled") return null;
  const busy = waiting(state.phase);
  return (
    <Pressable
      role="button"
      aria-label={talking(state.phase) ? strings.coach.stopLabel : strings.coach.talkLabel}
      aria-busy={busy}
      onPress={onPress}
      style={[styles.pill, { borderColor: palette.brand }]}
    >
      {busy ? (
        <View role="progressbar" style={[styles.spinner, { borderColor: palette.brand }]} />
      ) : (
        <AppIcon name={talking(state.phase) ? "stop" : "mic"} size={20} color={palette.brand} />
      )}
      <ThemedText variant="smallBold" style={{ color: palette.brand }}>
        {strings.coach.button}
      </ThemedText>
    </Pressable>
  );
}

export type CoachBandProps = {
  state: CoachState;
  onDismissError: () => void;
  onOpenSettings: () => void;
};

/** The coach's error with its actions, or its phase and last coach text. */
export function CoachBand({ state, onDismissError, onOpenSettings }: CoachBandProps) {
  const strings = useStrings();
  if (state.error !== null) {
    return (
      <View style={styles.band} role="alert">
        <ThemedText>{coachErrorText(state.error, strings)}</ThemedText>
        <View style={styles.row}>
          {state.error.kind === "mic_blocked" ? (
            <ActionButton
              label={strings.coach.openSettings}
              density="compact"
              onPress={onOpenSettings}
            />
          ) : null}
          <ActionButton
            label={strings.coach.dismissError}
            tone="secondary"
            density="compact"
            onPress={onDismissError}
          />
        </View>
      </View>
    );
  }
  const phase = coachPhaseText(state.phase, strings);
  if (phase === null && state.lastCoachText === null) return null;
  return (
    <View style={styles.band} aria-live="polite">
      {phase !== null ? <ThemedText variant="smallBold">{phase}</ThemedText> : null}
      {state.lastCoachText !== null ? (
        <ThemedText numberOfLines={3}>{state.lastCoachText}</ThemedText>
      ) : null}
    </View>
  );
}

export type CoachNoticeModalProps = {
  state: CoachState;
  onAccept: () => void;
  onCancel: () => void;
};

/** The conversation notice, shown before the first conversation. */
export function CoachNoticeModal({ state, onAccept, onCancel }: CoachNoticeModalProps) {
  const strings = useStrings();
  const palette = useTheme();
  const notice = VOICE_COACH_V1[useInterfaceLocale()];
  if (!state.noticeOpen) return null;
  return (
    <View
      role="dialog"
      aria-modal
      aria-label={notice.title}
      style={[styles.modal, { backgroundColor: palette.background }]}
    >
      <ThemedText variant="subtitle" role="heading" aria-level={2}>
        {notice.title}
      </ThemedText>
      {notice.paragraphs.map((paragraph) => (
        <ThemedText key={paragraph} variant="small">
          {paragraph}
        </ThemedText>
      ))}
      {state.noticeFailed ? (
        <ThemedText themeColor="danger">{strings.coach.noticeFailed}</ThemedText>
      ) : null}
      <View style={styles.row}>
        <ActionButton label={strings.coach.noticeCancel} tone="secondary" onPress={onCancel} />
        <ActionButton
          label={state.noticeSaving ? strings.coach.noticeSaving : strings.coach.noticeAccept}
          disabled={state.noticeSaving}
          onPress={onAccept}
        />
      </View>
    </View>
  );
}

const styles = StyleSheet.create({
  pill: {
    flexDirection: "row",
    alignItems: "center",
    gap: 6,
    paddingHorizontal: 14,
    minHeight: 40,
    borderRadius: 20,
    borderWidth: 1.5,
  },
  spinner: {
    width: 18,
    height: 18,
    borderRadius: 9,
    borderWidth: 2,
    borderTopColor: "transparent",
  },
  band: { gap: 6, padding: 12 },
  row: { flexDirection: "row", gap: 8, flexWrap: "wrap" },
  modal: { gap: 12, padding: 20, borderRadius: 16, maxWidth: 560 },
});
