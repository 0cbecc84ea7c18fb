import { useState } from "react";
import { Keyboard, View } from "react-native-web";
import { useRiderStore } from "../../rider/hooks";
import type { DeletionMethod } from "../../shell/auth";
import { useAuthSnapshot } from "../../shell/hooks";
import { useAppPorts } from "../../shell/ports";
import { accountDeletionPageUrl } from "../../strings/deletionPage";
import { useInterfaceLocale, useStrings } from "../../strings/index";
import { useTheme } from "../../theme/scope";
import { ActionButton } from "../../ui/buttons";
import { TextField } from "../../ui/fields";
import { ThemedText } from "../../ui/text";
import { panelStyles } from "../settings/panelStyles";

const PAGE_FAILURES: ReadonlySet<string> = new Set([
  "blocked",
  "googleUnavailable",
  "appleUnavailable",
]);

/** The account-deletion panel: what is deleted, the ways to confirm it, and the deletion page. */
export function DeleteAccountPanel({ onClose }: { onClose: () => void }) {
  const { auth, Linking } = useAppPorts();
  const session = useAuthSnapshot();
  const rider = useRiderStore();
  const strings = useStrings();
  const locale = useInterfaceLocale();
  const palette = useTheme();
  const [password, setPassword] = useState("");
  const account = session.account;
  if (account === null) return null;
  const texts = strings.auth.deleteAccount;
  const deleting = session.accountDeletion.kind === "deleting";
  const failure = session.accountDeletion.kind === "failed" ? session.accountDeletion.reason : null;
  const byPassword = account.hasPassword && account.email !== null;
  const byGoogle = account.hasGoogle && session.canUseGoogle;
  const byApple = account.hasApple && session.canUseApple;
  const noMethod = !byPassword && !byGoogle && !byApple;

  const confirm = async (method: DeletionMethod) => {
    Keyboard.dismiss();
    await auth.actions.deleteAccount(method);
    const after = auth.getSnapshot().accountDeletion;
    if (after.kind === "failed" && after.reason === "wrongPassword") setPassword("");
  };
  const openPage = () =>
    void Linking.openURL(accountDeletionPageUrl(locale)).catch(() => undefined);

  return (
    <View style={[panelStyles.panel, { backgroundColor: palette.backgroundSelected }]}>
      <ThemedText role="heading" aria-level={3} variant="smallBold">
        {texts.title}
      </ThemedText>
      <ThemedText variant="small">{texts.body}</ThemedText>
      <ThemedText variant="smallBold" themeColor="danger">
        {texts.irreversible}
      </ThemedText>
      <ThemedText variant="small" themeColor="textSecondary">
        {texts.keepNote}
      </ThemedText>
      {account.hasApple ? <ThemedText variant="small">{texts.appleDisconnect}</ThemedText> : null}
      {rider.kind === "ready" && rider.recordingPending ? (
        <ThemedText variant="small" themeColor="danger">
          {texts.pendingRecording}
        </ThemedText>
      ) : null}
      {byPassword ? (
        <>
          <ThemedText variant="smallBold">{strings.auth.currentPassword}</ThemedText>
          <TextField
            label={strings.auth.currentPassword}
            value={password}
            secureTextEntry
            editable={!deleting}
            onChangeText={(text) => {
              setPassword(text);
              auth.actions.clearAccountDeletion();
            }}
          />
        </>
      ) : null}
      {noMethod ? <ThemedText variant="small">{texts.noMethod}</ThemedText> : null}
      {failure === null ? null : (
        <ThemedText role="alert" themeColor="danger">
          {texts.errors[failure]}
        </ThemedText>
      )}
      <View style={panelStyles.buttonRow}>
        {byPassword ? (
          <ActionButton
            tone="danger"
            label={texts.confirmPassword}
            disabled={deleting || password === ""}
            onPress={() => void confirm({ kind: "password", password })}
          />
        ) : null}
        {byApple ? (
          <ActionButton
            tone="danger"
            label={texts.confirmApple}
            disabled={deleting}
            onPress={() => void confirm({ kind: "apple" })}
          />
        ) : null}
        {byGoogle ? (
          <ActionButton
            tone="danger"
            label={texts.confirmGoogle}
            disabled={deleting}
            onPress={() => void confirm({ kind: "google" })}
          />
        ) : null}
        {noMethod || (failure !== null && PAGE_FAILURES.has(failure)) ? (
          <ActionButton
            tone="secondary"
            label={texts.openPage}
            disabled={deleting}
            onPress={openPage}
          />
        ) : null}
        <ActionButton
          tone="secondary"
          label={strings.settings.cancel}
          disabled={deleting}
          onPress={onClose}
        />
      </View>
    </View>
  );
}
