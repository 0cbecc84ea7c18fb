import { useEffect, useState } from "react";
import { StyleSheet, View } from "react-native-web";

import { useInterfaceLocale, useStrings } from "../strings";
import { ActionButton, Section, ThemedText } from "../ui";
import { RIDE_CLOUD_V1 } from "./consent";
import { rideSyncActions, useRideSync } from "./facade";
import type { ChoiceResult, RideSyncSnapshot } from "./types";

export type CloudRidesChoiceProps = {
  /** True while the caller holds the panel (every button disabled). */
  held?: boolean;
};

type Panel = "none" | "notice" | "confirm";

/** Whether a choice's answer closes the panel that made it. */
export function closesPanel(result: ChoiceResult): boolean {
  return result === "recorded" || result === "pending";
}

/** "on", "off" or null (not known yet) as the panel shows the rider's cloud choice. */
export function shownCloudStatus(snapshot: RideSyncSnapshot): "on" | "off" | null {
  if (snapshot.pending !== null) return snapshot.pending === "affirmed" ? "on" : "off";
  if (snapshot.consent === "unknown") return null;
  return snapshot.consent === "affirmed" && !snapshot.declined ? "on" : "off";
}

/** A panel's confirming action and its cancel. */
function PanelActions({
  label,
  tone = "primary",
  cancel,
  disabled,
  onConfirm,
  onCancel,
}: {
  label: string;
  tone?: "primary" | "danger";
  cancel: string;
  disabled: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}) {
  return (
    <>
      <ActionButton label={label} tone={tone} disabled={disabled} onPress={onConfirm} />
      <ActionButton label={cancel} tone="secondary" disabled={disabled} onPress={onCancel} />
    </>
  );
}

/** The settings panel that shows and changes whether rides are kept in the cloud. */
export function CloudRidesChoice({ held = false }: CloudRidesChoiceProps) {
  const snapshot = useRideSync();
  const strings = useStrings();
  const locale = useInterfaceLocale();
  const [panel, setPanel] = useState<Panel>("none");
  useEffect(() => {
    void rideSyncActions.refreshConsent();
  }, []);
  if (!snapshot) return null;
  const cloud = strings.cloud;
  if (snapshot.document === "unreadable") {
    return (
      <Section title={cloud.accountTitle}>
        <ThemedText>{cloud.unreadable}</ThemedText>
      </Section>
    );
  }
  const saving = snapshot.choice === "saving";
  const disabled = saving || held;
  const status = shownCloudStatus(snapshot);
  const line =
    snapshot.pending !== null
      ? cloud.pending[snapshot.pending]
      : status === null
        ? snapshot.consentCheck === "failed"
          ? cloud.checkFailed
          : cloud.checking
        : status === "on"
          ? cloud.state.affirmed
          : snapshot.consent === "withdrawn"
            ? cloud.state.withdrawn
            : cloud.state.none;
  const choose = async (make: () => Promise<ChoiceResult>) => {
    if (closesPanel(await make())) setPanel("none");
  };
  const notice = RIDE_CLOUD_V1[locale];
  return (
    <Section title={cloud.accountTitle}>
      <ThemedText>{line}</ThemedText>
      {status === null && snapshot.pending === null && snapshot.consentCheck === "failed" ? (
        <ActionButton
          label={cloud.checkAgain}
          tone="secondary"
          disabled={disabled}
          onPress={() => void rideSyncActions.refreshConsent()}
        />
      ) : null}
      {status === "off" && panel === "none" ? (
        <ActionButton label={cloud.turnOn} disabled={disabled} onPress={() => setPanel("notice")} />
      ) : null}
      {status === "on" && panel === "none" ? (
        <ActionButton
          label={cloud.turnOff}
          tone="secondary"
          disabled={disabled}
          onPress={() => setPanel("confirm")}
        />
      ) : null}
      {panel === "notice" ? (
        <View style={styles.panel}>
          <ThemedText role="heading" aria-level={3}>
            {notice.title}
          </ThemedText>
          {notice.paragraphs.map((paragraph) => (
            <ThemedText key={paragraph}>{paragraph}</ThemedText>
          ))}
          <PanelActions
            label={saving ? cloud.saving : cloud.save}
            cancel={strings.settings.cancel}
            disabled={disabled}
            onConfirm={() => void choose(() => rideSyncActions.affirm(locale))}
            onCancel={() => setPanel("none")}
          />
        </View>
      ) : null}
      {panel === "confirm" ? (
        <View style={styles.panel}>
          <ThemedText>{cloud.turnOffConfirm}</ThemedText>
          <PanelActions
            label={saving ? cloud.turningOff : cloud.turnOff}
            tone="danger"
            cancel={strings.settings.cancel}
            disabled={disabled}
            onConfirm={() => void choose(() => rideSyncActions.withdraw(locale))}
            onCancel={() => setPanel("none")}
          />
        </View>
      ) : null}
      {snapshot.choice === "session" || snapshot.choice === "failed" ? (
        <ThemedText role="alert">
          {snapshot.choice === "session" ? cloud.choiceSession : cloud.choiceFailed}
        </ThemedText>
      ) : null}
    </Section>
  );
}

const styles = StyleSheet.create({
  panel: { gap: 12 },
});
