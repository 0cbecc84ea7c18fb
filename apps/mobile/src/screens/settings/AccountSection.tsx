import { useState } from "react";
import { Keyboard, View } from "react-native-web";
import { useAuthSnapshot } from "../../shell/hooks";
import { useAppPorts } from "../../shell/ports";
import { PrivacyPolicyLink } from "../../shell/PrivacyPolicyLink";
import { useStrings } from "../../strings/index";
import { CloudRidesChoice } from "../../sync/CloudRidesChoice";
import { useTheme } from "../../theme/scope";
import { ActionButton } from "../../ui/buttons";
import { TextField } from "../../ui/fields";
import { Section } from "../../ui/surfaces";
import { ThemedText } from "../../ui/text";
import { DeleteAccountPanel } from "../signIn/DeleteAccountPanel";
import { passwordChangeMessage } from "../signIn/messages";
import { panelStyles } from "./panelStyles";

type AccountMode = "none" | "password" | "signOut" | "delete";

const EMPTY_PASSWORDS = { current: "", next: "", confirmation: "" };

/** The signed-in account: sign-in methods, cloud rides, password change, sign-out and account deletion. */
export function AccountSection() {
  const { auth } = useAppPorts();
  const session = useAuthSnapshot();
  const strings = useStrings();
  const palette = useTheme();
  const [chosen, setChosen] = useState<AccountMode>("none");
  const [passwords, setPasswords] = useState(EMPTY_PASSWORDS);
  const account = session.account;
  if (session.status !== "signedIn" || account === null) return null;
  const mode: AccountMode = chosen === "password" && !account.hasPassword ? "none" : chosen;
  const change = session.passwordChange;
  const busy =
    change.kind === "saving" || session.signingOut || session.accountDeletion.kind === "deleting";
  const saved = change.kind === "saved";
  const message = passwordChangeMessage(change, strings);

  const switchMode = (next: AccountMode) => {
    setChosen(next);
    setPasswords(EMPTY_PASSWORDS);
    auth.actions.clearPasswordChange();
    auth.actions.clearAccountDeletion();
  };
  const typePassword = (patch: Partial<typeof EMPTY_PASSWORDS>) => {
    setPasswords((current) => ({ ...current, ...patch }));
    if (change.kind === "failed") auth.actions.clearPasswordChange();
  };
  const savePassword = async () => {
    Keyboard.dismiss();
    await auth.actions.changePassword(passwords.current, passwords.next, passwords.confirmation);
    if (auth.getSnapshot().passwordChange.kind === "saved") setPasswords(EMPTY_PASSWORDS);
  };
  const methodNote = account.hasPassword
    ? null
    : account.hasApple && account.hasGoogle
      ? strings.auth.signedInWithBoth
      : account.hasApple
        ? strings.auth.signedInWithApple
        : account.hasGoogle
          ? strings.auth.signedInWithGoogle
          : null;

  return (
    <Section title={strings.auth.accountTitle}>
      {account.email === null ? null : (
        <ThemedText selectable variant="smallBold">
          {account.email}
        </ThemedText>
      )}
      {methodNote === null ? null : (
        <ThemedText variant="small" themeColor="textSecondary">
          {methodNote}
        </ThemedText>
      )}
      <CloudRidesChoice held={session.accountDeletion.kind === "deleting"} />
      {mode === "none" ? (
        <>
          <PrivacyPolicyLink disabled={busy} />
          <View style={panelStyles.buttonRow}>
            {account.hasPassword ? (
              <ActionButton
                tone="secondary"
                label={strings.auth.changePassword}
                disabled={busy}
                onPress={() => switchMode("password")}
              />
            ) : null}
            <ActionButton
              tone="danger"
              label={strings.auth.signOut}
              disabled={busy}
              onPress={() => switchMode("signOut")}
            />
            <ActionButton
              tone="danger"
              label={strings.auth.deleteAccount.action}
              disabled={busy}
              onPress={() => switchMode("delete")}
            />
          </View>
        </>
      ) : null}
      {mode === "password" ? (
        <View style={panelStyles.panel}>
          <TextField
            label={strings.auth.currentPassword}
            placeholder={strings.auth.currentPassword}
            secureTextEntry
            editable={!busy}
            value={passwords.current}
            onChangeText={(text) => typePassword({ current: text })}
          />
          <TextField
            label={strings.auth.newPassword}
            placeholder={strings.auth.newPassword}
            secureTextEntry
            editable={!busy}
            value={passwords.next}
            onChangeText={(text) => typePassword({ next: text })}
          />
          <TextField
            label={strings.auth.confirmPassword}
            placeholder={strings.auth.confirmPassword}
            secureTextEntry
            editable={!busy}
            value={passwords.confirmation}
            onChangeText={(text) => typePassword({ confirmation: text })}
          />
          {message === null ? null : change.kind === "failed" ? (
            <ThemedText role="alert" themeColor="danger">
              {message}
            </ThemedText>
          ) : (
            <ThemedText aria-live="polite" themeColor="success">
              {message}
            </ThemedText>
          )}
          <View style={panelStyles.buttonRow}>
            {saved ? null : (
              <ActionButton
                label={
                  change.kind === "saving" ? strings.auth.savingPassword : strings.auth.savePassword
                }
                disabled={busy || passwords.current === "" || passwords.next === ""}
                onPress={() => void savePassword()}
              />
            )}
            <ActionButton
              tone="secondary"
              label={saved ? strings.auth.done : strings.settings.cancel}
              disabled={busy}
              onPress={() => switchMode("none")}
            />
          </View>
        </View>
      ) : null}
      {mode === "signOut" ? (
        <View style={[panelStyles.panel, { backgroundColor: palette.backgroundSelected }]}>
          <ThemedText>{strings.auth.signOutConfirm}</ThemedText>
          <View style={panelStyles.buttonRow}>
            <ActionButton
              tone="danger"
              label={session.signingOut ? strings.auth.signingOut : strings.auth.signOut}
              disabled={busy}
              onPress={() => void auth.actions.signOut()}
            />
            <ActionButton
              tone="secondary"
              label={strings.settings.cancel}
              disabled={busy}
              onPress={() => switchMode("none")}
            />
          </View>
        </View>
      ) : null}
      {mode === "delete" ? <DeleteAccountPanel onClose={() => switchMode("none")} /> : null}
      {session.notice === "signOutIncomplete" ? (
        <ThemedText role="alert" themeColor="danger">
          {strings.auth.errors.signOutIncomplete}
        </ThemedText>
      ) : null}
    </Section>
  );
}
