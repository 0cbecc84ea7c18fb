import { useState } from "react";
import { StyleSheet, View } from "react-native-web";
import type { ConfirmAlert } from "../analysis/AnalysisRequest";
import { useInterfaceLocale } from "../strings";
import { ActionButton, Card, Meter, ThemedText, useKeyedLoad } from "../ui";
import { availability, CONSUMPTION_OPERATIONS, type ConsumptionRecord } from "./calls";
import { COACH_HUB_STRINGS } from "./hubTexts";
import { WELCOME_NOTICE } from "./notices";

/** The usage record as the hub knows it. */
export type UsageState =
  | { readonly status: "signedOut" }
  | { readonly status: "loading" }
  | { readonly status: "unreadable" }
  | { readonly status: "ready"; readonly record: ConsumptionRecord };

export type WelcomeControlProps = {
  welcomeOn: boolean;
  usage: UsageState;
  /** True when the bound session is current and of the signed-in account. */
  sessionValid: () => boolean;
  setWelcome: (on: boolean) => Promise<boolean>;
  confirm: ConfirmAlert;
};

/** The coach preferences' card that turns the AI welcome on or off. */
export function WelcomeControl({
  welcomeOn,
  usage,
  sessionValid,
  setWelcome,
  confirm,
}: WelcomeControlProps) {
  const locale = useInterfaceLocale();
  const t = COACH_HUB_STRINGS[locale];
  const [failed, setFailed] = useState(false);
  const [saving, setSaving] = useState(false);
  const allowed = usage.status === "ready" && usage.record.features.coach_session_speak.enabled;
  const blocker =
    usage.status === "loading"
      ? t.checkingAccess
      : usage.status === "unreadable"
        ? t.accessUnreadable
        : allowed
          ? null
          : t.needsAccess;

  const write = async (on: boolean) => {
    setSaving(true);
    const saved = await setWelcome(on).catch(() => false);
    setSaving(false);
    setFailed(!saved);
  };
  const enable = async () => {
    const accepted = await confirm({
      title: t.alertTitle,
      message: WELCOME_NOTICE[locale],
      cancel: t.alertCancel,
      accept: t.alertAccept,
    });
    if (!accepted) return;
    if (!sessionValid()) {
      setFailed(true);
      return;
    }
    await write(true);
  };

  return (
    <Card title={t.welcomeCard}>
      <ThemedText variant="small">{t.deviceReads}</ThemedText>
      <ThemedText variant="small">{t.welcomeExplains}</ThemedText>
      {welcomeOn ? (
        <ActionButton
          label={t.disable}
          tone="secondary"
          disabled={saving}
          onPress={() => void write(false)}
        />
      ) : (
        <ActionButton
          label={t.enable}
          disabled={saving || blocker !== null}
          onPress={() => void enable()}
        />
      )}
      {!welcomeOn && blocker !== null ? <ThemedText variant="small">{blocker}</ThemedText> : null}
      {failed ? <ThemedText themeColor="danger">{t.notSaved}</ThemedText> : null}
    </Card>
  );
}

export type ConsumptionCenterProps = {
  /** Loads the signed-in account's usage record; null when signed out. */
  load: (() => Promise<ConsumptionRecord | null>) | null;
  /** Keys the load: the signed-in account id. */
  accountId: string | null;
  /** Opens the coach preferences sheet. */
  coach: () => void;
};

/** The studio hub's usage centre. */
export function ConsumptionCenter({ load, accountId, coach }: ConsumptionCenterProps) {
  const t = COACH_HUB_STRINGS[useInterfaceLocale()];
  const loaded = useKeyedLoad(
    async () => ({ record: load === null ? null : await load() }),
    accountId ?? "",
    { record: null },
    load === null,
  );
  return (
    <View style={styles.column}>
      {load === null ? (
        <Card>
          <ThemedText>{t.signIn}</ThemedText>
        </Card>
      ) : loaded.state === null ? (
        <Card>
          <ThemedText>{t.loading}</ThemedText>
        </Card>
      ) : loaded.state.record === null ? (
        <Card>
          <ThemedText>{t.unavailable}</ThemedText>
          <ActionButton label={t.retry} tone="secondary" onPress={loaded.retry} />
        </Card>
      ) : (
        <UsageCard record={loaded.state.record} refresh={loaded.retry} />
      )}
      <Card title={t.deviceCard}>
        <ThemedText variant="small">{t.deviceUnlimited}</ThemedText>
        <ActionButton label={t.coachSettings} tone="secondary" onPress={coach} />
      </Card>
    </View>
  );
}

function UsageCard({ record, refresh }: { record: ConsumptionRecord; refresh: () => void }) {
  const t = COACH_HUB_STRINGS[useInterfaceLocale()];
  const enabled = CONSUMPTION_OPERATIONS.filter((operation) => record.features[operation].enabled);
  return (
    <Card
      title={t.available}
      trailing={
        <ActionButton label={t.refresh} tone="secondary" density="compact" onPress={refresh} />
      }
    >
      {enabled.length === 0 ? <ThemedText>{t.noFeature}</ThemedText> : null}
      {enabled.map((operation) => {
        const feature = record.features[operation];
        const state = availability(record, operation);
        const remaining = state === "available" ? feature.limit - feature.used : 0;
        return (
          <View key={operation} style={styles.feature}>
            <View style={styles.featureRow}>
              <ThemedText style={styles.grow}>{t.features[operation]}</ThemedText>
              <ThemedText variant="smallBold">{`${remaining} / ${feature.limit}`}</ThemedText>
            </View>
            <Meter value={remaining} total={feature.limit} label={t.features[operation]} />
            {state === "budget" ? <ThemedText variant="small">{t.budgetReached}</ThemedText> : null}
            {feature.pending > 0 ? (
              <ThemedText variant="small">{t.pending(feature.pending)}</ThemedText>
            ) : null}
          </View>
        );
      })}
      <ThemedText variant="small" themeColor="textSecondary">
        {t.shared}
      </ThemedText>
      <ThemedText variant="small" themeColor="textSecondary">
        {t.eachRequest}
      </ThemedText>
    </Card>
  );
}

const styles = StyleSheet.create({
  column: { gap: 16 },
  feature: { gap: 6 },
  featureRow: { flexDirection: "row", alignItems: "center", gap: 8 },
  grow: { flex: 1 },
});
