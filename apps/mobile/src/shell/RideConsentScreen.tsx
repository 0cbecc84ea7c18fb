import { ScrollView, StyleSheet, View } from "react-native-web";
import { useInterfaceLocale, useStrings } from "../strings/index";
import { MaxContentWidth } from "../theme/tokens";
import { ActionButton } from "../ui/buttons";
import { NoticeHeading, Surface } from "../ui/surfaces";
import { ThemedText } from "../ui/text";
import { useAppPorts } from "./ports";
import { PrivacyPolicyLink } from "./PrivacyPolicyLink";

export type ConsentChoice = "idle" | "saving" | "failed" | "session";

export interface RideConsentScreenProps {
  choice: ConsentChoice;
  email: string | null;
  onAffirm: (locale: ReturnType<typeof useInterfaceLocale>) => void;
  onDecline: () => void;
  onSignOut: () => void;
  signingOut: boolean;
  signOutFailed: boolean;
}

/** The cloud-rides question asked once after a first sign-in. */
export function RideConsentScreen({
  choice,
  email,
  onAffirm,
  onDecline,
  onSignOut,
  signingOut,
  signOutFailed,
}: RideConsentScreenProps) {
  const strings = useStrings();
  const locale = useInterfaceLocale();
  const policy = useAppPorts().rideSync.policy(locale);
  const saving = choice === "saving";
  return (
    <ScrollView contentContainerStyle={styles.scroll}>
      <View style={styles.column}>
        <NoticeHeading>
          <ThemedText variant="subtitle" role="heading" aria-level={1}>
            {policy.title}
          </ThemedText>
          {email === null ? null : (
            <ThemedText variant="small" themeColor="textSecondary">
              {strings.cloud.forAccount(email)}
            </ThemedText>
          )}
        </NoticeHeading>
        <Surface style={styles.body}>
          {policy.paragraphs.map((paragraph) => (
            <ThemedText key={paragraph}>{paragraph}</ThemedText>
          ))}
        </Surface>
        <PrivacyPolicyLink disabled={saving || signingOut} />
        <ActionButton
          stretch
          label={saving ? strings.cloud.saving : strings.cloud.save}
          disabled={saving}
          onPress={() => onAffirm(locale)}
        />
        <ActionButton
          stretch
          tone="secondary"
          label={strings.cloud.notNow}
          disabled={saving}
          onPress={onDecline}
        />
        <ThemedText variant="small" themeColor="textSecondary">
          {strings.cloud.notNowHint}
        </ThemedText>
        {choice === "failed" ? (
          <ThemedText role="alert" themeColor="danger">
            {strings.cloud.choiceFailed}
          </ThemedText>
        ) : null}
        {choice === "session" ? (
          <>
            <ThemedText role="alert" themeColor="danger">
              {strings.cloud.choiceSession}
            </ThemedText>
            <ActionButton
              stretch
              tone="danger"
              label={signingOut ? strings.auth.signingOut : strings.auth.signOut}
              disabled={signingOut}
              onPress={onSignOut}
            />
            {signOutFailed ? (
              <ThemedText role="alert" themeColor="danger">
                {strings.auth.errors.signOutIncomplete}
              </ThemedText>
            ) : null}
          </>
        ) : null}
      </View>
    </ScrollView>
  );
}

const styles = StyleSheet.create({
  scroll: { flexGrow: 1, alignItems: "center", padding: 24 },
  column: { width: "100%", maxWidth: MaxContentWidth, gap: 16 },
  body: { padding: 16, gap: 12 },
});
